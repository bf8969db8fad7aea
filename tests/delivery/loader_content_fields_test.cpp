// The loader's fields that scene content sets by name: each name reaches its
// own field and no other, the flow state's as much as the loader's own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "delivery/game_downloader.h"
#include "platform/content/content_loader.h"
#include "../platform/test_engine.h"

namespace tarvix {
namespace {

using delivery::GameDownloader;

// What content can set, as read back from a loader.
struct ContentFields {
  bool forceLoadNewScriptAssetBundle;
  bool showDebug;
  StorePlatform storePlatform;
  std::string devGameName;
  std::string gameMainAssetUrl;
  bool useLocalGamePrefab;

  bool operator==(const ContentFields&) const = default;
};

ContentFields Read(const GameDownloader& d) {
  return {d.forceLoadNewScriptAssetBundle, d.showDebug, d.storePlatform, d.devGameName, d.gameMainAssetUrl,
          d.useLocalGamePrefab};
}

std::ostream& operator<<(std::ostream& out, const ContentFields& f) {
  return out << "{force " << f.forceLoadNewScriptAssetBundle << ", debug " << f.showDebug << ", store "
             << static_cast<int>(f.storePlatform) << ", name \"" << f.devGameName << "\", url \""
             << f.gameMainAssetUrl << "\", local " << f.useLocalGamePrefab << "}";
}

TEST(LoaderContentFields, EachNameSetsItsOwnFieldOnly) {
  // Every row moves one field away from what a loader starts with, so a name
  // bound to another field shows as two fields wrong.
  const ContentFields defaults{false, true, StorePlatform::GooglePlayStore, "", "", false};
  struct Row {
    const char* json;  // one field of the component, as content gives it
    ContentFields expected;
  };
  ContentFields force = defaults, debug = defaults, store = defaults, name = defaults, url = defaults,
                local = defaults;
  force.forceLoadNewScriptAssetBundle = true;
  debug.showDebug = false;
  store.storePlatform = StorePlatform::KorvelStore;
  name.devGameName = "Other";
  url.gameMainAssetUrl = "http://127.0.0.1:1/main.json";
  local.useLocalGamePrefab = true;
  const Row rows[] = {
      {R"("forceLoadNewScriptAssetBundle": true)", force},
      {R"("showDebug": false)", debug},
      {R"("storePlatform": 1)", store},
      {R"("devGameName": "Other")", name},
      {R"("gameMainAssetUrl": "http://127.0.0.1:1/main.json")", url},
      {R"("useLocalGamePrefab": true)", local},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    test::TestEngine t;
    delivery::RegisterDeliveryComponents(t.engine.Registry());
    const std::string description =
        std::string(R"({"name": "Loader", "components": [{"type": "GameDownloader", )") + row.json + "}]}";
    std::string error;
    const platform::SceneObject* loader = platform::LoadTemplate(t.engine, description, "loader.json", &error);
    ASSERT_NE(loader, nullptr) << error;
    const auto* d = loader->GetComponent<GameDownloader>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Read(*d), row.expected);
  }
}

}  // namespace
}  // namespace tarvix
