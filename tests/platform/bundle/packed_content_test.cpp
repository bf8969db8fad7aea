// What the publisher packs into a bundle: a content folder with the generated
// pictures and sounds its manifest names, from the folder itself where it holds
// them, else from the build's generated folder (the source tree holds none).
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

std::vector<std::string> SortedNames(const platform::AssetBundle& bundle) {
  std::vector<std::string> names = bundle.EntryNames();
  std::sort(names.begin(), names.end());
  return names;
}

// The game's content, and a copy of it as tests and publishers make one: every
// picture and sound the manifest names is in the bundle, as the build made it.
TEST(PackedContent, TheGamesContentCarriesEveryGeneratedFileItsManifestNames) {
  test::TempFolder scratch;
  const fs::path copy = scratch.Path() / "copy";
  fs::copy(publish::DefaultContentDir(), copy, fs::copy_options::recursive);
  const json manifest = test::ReadJsonFile(publish::DefaultContentDir() / "manifest.json");
  for (const fs::path& content : {publish::DefaultContentDir(), copy}) {
    SCOPED_TRACE(content.string());
    const auto bundle = Packed(content, scratch.Path() / "game.zip");
    ASSERT_NE(bundle, nullptr);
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
}

TEST(PackedContent, AFoldersOwnFilesComeFirstAndOnlyNamedGeneratedFilesAreAdded) {
  test::TempFolder root;
  const fs::path content = root.Path() / "content", generated = root.Path() / "generated-here";
  test::WriteTextFile(content / "manifest.json", R"({
    "sprites": [{"name": "both", "image": "generated/sprites/both.png"}],
    "clips": [{"name": "only", "file": "generated/sounds/only.wav"}]})");
  test::WriteTextFile(content / "generated/sprites/both.png", "the folder's own");
  test::WriteTextFile(generated / "generated/sprites/both.png", "generated");
  test::WriteTextFile(generated / "generated/sounds/only.wav", "generated only");
  test::WriteTextFile(generated / "generated/sprites/unnamed.png", "named by no manifest");

  const auto bundle = Packed(content, root.Path() / "layered.zip", generated);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(SortedNames(*bundle), (std::vector<std::string>{"generated/sounds/only.wav", "generated/sprites/both.png",
                                                            "manifest.json"}));
  EXPECT_EQ(*bundle->Entry("generated/sprites/both.png"), "the folder's own");
  EXPECT_EQ(*bundle->Entry("generated/sounds/only.wav"), "generated only");

  // No generated folder: a named file the folder lacks leaves no bundle behind.
  EXPECT_THROW(publish::Pack(content, root.Path() / "alone.zip", std::nullopt, fs::path()), publish::PublishError);
  EXPECT_FALSE(fs::exists(root.Path() / "alone.zip"));
  EXPECT_THROW(publish::Pack(content, root.Path() / "none.zip", std::nullopt, root.Path() / "nowhere"),
               publish::PublishError);
  EXPECT_FALSE(fs::exists(root.Path() / "none.zip"));
}

}  // namespace
}  // namespace tarvix
