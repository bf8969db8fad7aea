// What the publisher packs into a bundle: the game's own content with the art
// and sound the build generated for it (which the source tree does not hold),
// and a folder's own files before any generated folder's of the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "../../app/scenario.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;

std::unique_ptr<platform::AssetBundle> Packed(const fs::path& content, const fs::path& out,
                                              const std::optional<fs::path>& generated = std::nullopt) {
  publish::Pack(content, out, std::nullopt, generated);
  std::string error;
  auto bundle = platform::AssetBundle::OpenFile(out, {}, {}, &error);
  EXPECT_NE(bundle, nullptr) << error;
  return bundle;
}

// Every picture and sound the manifest names is in the bundle, as the build made it.
TEST(PackedContent, TheGamesContentCarriesEveryGeneratedFileItsManifestNames) {
  test::TempFolder out;
  const auto bundle = Packed(publish::DefaultContentDir(), out.Path() / "game.zip");
  ASSERT_NE(bundle, nullptr);
  const json manifest = test::ReadJsonFile(publish::DefaultContentDir() / "manifest.json");
  int named = 0;
  for (const auto& [list, field] : {std::pair{"sprites", "image"}, std::pair{"clips", "file"}}) {
    for (const json& entry : manifest.at(list)) {
      const std::string file = entry.value(field, "");
      if (file.empty()) continue;
      ++named;
      const std::string* packed = bundle->Entry(file);
      ASSERT_NE(packed, nullptr) << file;
      EXPECT_EQ(*packed, *platform::ReadWholeFile(fs::path(TARVIX_GENERATED_CONTENT_DIR) / file)) << file;
    }
  }
  EXPECT_GT(named, 0) << "the manifest names no generated file";
}

TEST(PackedContent, AFoldersOwnFilesComeBeforeTheGeneratedFolders) {
  test::TempFolder root;
  const fs::path content = root.Path() / "content", generated = root.Path() / "generated-here";
  test::WriteTextFile(content / "manifest.json", "{}\n");
  test::WriteTextFile(content / "generated/sprites/both.png", "the folder's own");
  test::WriteTextFile(generated / "generated/sprites/both.png", "generated");
  test::WriteTextFile(generated / "generated/sounds/only.wav", "generated only");

  const auto layered = Packed(content, root.Path() / "layered.zip", generated);
  ASSERT_NE(layered, nullptr);
  ASSERT_NE(layered->Entry("generated/sprites/both.png"), nullptr);
  EXPECT_EQ(*layered->Entry("generated/sprites/both.png"), "the folder's own");
  ASSERT_NE(layered->Entry("generated/sounds/only.wav"), nullptr);
  EXPECT_EQ(*layered->Entry("generated/sounds/only.wav"), "generated only");

  // Another folder than the game's own gets nothing from the build unasked.
  const auto alone = Packed(content, root.Path() / "alone.zip");
  ASSERT_NE(alone, nullptr);
  std::vector<std::string> names = alone->EntryNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"generated/sprites/both.png", "manifest.json"}));

  EXPECT_THROW(publish::Pack(content, root.Path() / "none.zip", std::nullopt, root.Path() / "nowhere"),
               publish::PublishError);
  EXPECT_FALSE(fs::exists(root.Path() / "none.zip"));
}

}  // namespace
}  // namespace tarvix
