// A bundle's pictures and sounds live in the asset store under names of that
// bundle's own: a later bundle, even one that takes the first one's memory,
// never has its files taken for the first one's (the renderer keeps decoded
// pictures by name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/bundle/asset_bundle.h"
#include "zip_files.h"

namespace tarvix {
namespace {

TEST(BundleMemoryNamesTest, BundlesOpenedInTurnNameTheirFilesApart) {
  test::TestEngine t;
  const char* manifest = R"({"sprites": [{"name": "dot", "width": 1, "height": 1, "image": "pictures/dot.png"}]})";
  std::vector<std::string> names;
  for (const char* picture : {"RED", "BLUE"}) {
    SCOPED_TRACE(picture);
    std::string error;
    auto bundle = platform::AssetBundle::Open(test::Zip({{"manifest.json", manifest}, {"pictures/dot.png", picture}}),
                                              {}, {}, &error);
    ASSERT_NE(bundle, nullptr) << error;
    ASSERT_TRUE(bundle->LoadAssets(t.engine, &error)) << error;
    const platform::Sprite* dot = t.engine.Assets().FindSprite("dot");
    ASSERT_NE(dot, nullptr);
    names.push_back(dot->image);
  }  // each bundle is gone before the next one opens
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const auto& [name, bytes] : {std::pair{names[0], "RED"}, std::pair{names[1], "BLUE"}}) {
    const auto held = t.engine.Assets().MemoryFile(name);
    ASSERT_NE(held, nullptr) << name;
    EXPECT_EQ(*held, bytes) << name;
  }
}

}  // namespace
}  // namespace tarvix
