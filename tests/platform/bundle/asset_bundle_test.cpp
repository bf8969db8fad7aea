// Asset bundles: a real bundle of the game's content opens and gives its
// templates; crafted archives are refused with a reason and no crash.
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../test_engine.h"
#include "zip_files.h"
#include "controller/tarvix.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/content/engine_components.h"
#include "platform/core/routine.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using Files = test::ZipEntries;

using test::Zip;

fs::path TempPath(const std::string& name) { return test::BundleTempPath(name); }

// The template entries carry no names here: a template is looked up by the "name" inside its own
// JSON, so templates/game.json is asked for as "TarvixGame". Texts go by the manifest's name, not
// by their file.
const char* kManifest = R"({
  "sprites": [{"name": "dot", "width": 0.5, "height": 0.5, "colour": "#ff0000", "image": "pictures/dot.png"}],
  "texts": [{"name": "TarvixGameValues.json", "file": "values.json"}],
  "templates": ["templates/game.json", "templates/tile.json"]
})";
// The child's sprite "dot" has to match a sprite name in the manifest, or the reference has
// nothing to resolve to.
const char* kGame = R"({"name": "TarvixGame", "children": [{"name": "tile", "components": [
  {"type": "SpriteRenderer", "sprite": {"sprite": "dot"}}]}]})";
const char* kTile = R"({"name": "BaseTile"})";

// "PNGDATA" is no real picture. It only has to equal the bytes that the decoder in the first test
// compares against, so change both together.
Files SmallBundle() {
  return {{"manifest.json", kManifest},
          {"templates/game.json", kGame},
          {"templates/tile.json", kTile},
          {"pictures/dot.png", "PNGDATA"},
          {"values.json", R"({"Default": {"ScoreValues": 7}})"}};
}

// Sets the uncompressed size of the first entry, in its local header and in
// the central directory, to `size`: an archive that lies about what it holds.
std::string ClaimSize(std::string zip, std::uint32_t size) {
  // Zip stores numbers with the lowest byte first: 0xfffffff0 is written as f0 ff ff ff.
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(size >> (8 * i));
  };
  // The offset counts from the start of the archive, which works because the first entry's local
  // header begins at byte 0.
  put(22);  // local file header: uncompressed size
  // The first central record describes the first entry, as both are written in the same order. The
  // entry's content must not hold this signature, or the search stops too early.
  const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
  put(central + 24);
  return zip;
}

// Renames entry "b" to "a" in the raw archive: the zip writer itself would
// never write two entries of one name.
std::string Twin(std::string zip) {
  // A zip keeps each entry's name twice, in its local header and in the central directory, so both
  // kinds of header are patched to agree.
  for (const char* header : {"PK\x03\x04", "PK\x01\x02"}) {
    std::size_t at = 0;
    while ((at = zip.find(std::string(header, 4), at)) != std::string::npos) {
      // The name follows the fixed part of the header, which is 30 bytes in a local header
      // (signature PK 3 4) and 46 in a central one (PK 1 2).
      const std::size_t nameAt = at + (header[2] == 3 ? 30 : 46);
      // Only the first letter is compared, so a longer name starting with "b" would change too.
      // One letter replaces one letter, which keeps all offsets in the archive valid.
      if (zip.compare(nameAt, 1, "b") == 0) zip[nameAt] = 'a';
      at += 4;
    }
  }
  return zip;
}

// Templates name their components by type, so the engine's and the game's types have to be
// registered before a bundle builds any template with this engine.
struct BundleEngine : test::TestEngine {
  BundleEngine() {
    platform::RegisterEngineComponents(engine.Registry());
    RegisterGameComponents(engine.Registry());
  }
};

TEST(AssetBundleTest, OpensFromBytesAndGivesTemplatesThatOutliveTheBundle) {
  BundleEngine t;
  std::string error;
  int decoded = 0;
  // The decoder is the caller's: Open hands it a picture's bytes and keeps what it returns. One
  // sprite names one image, hence exactly one call.
  auto bundle = platform::AssetBundle::Open(Zip(SmallBundle()), {}, [&](std::string_view bytes) {
    ++decoded;
    return bytes == "PNGDATA" ? std::make_shared<int>(1) : nullptr;
  }, &error);
  ASSERT_NE(bundle, nullptr) << error;
  EXPECT_EQ(decoded, 1);
  EXPECT_NE(bundle->Picture("dot"), nullptr);
  EXPECT_TRUE(bundle->Contains("TarvixGame", platform::AssetKind::Template));
  EXPECT_TRUE(bundle->Contains("TarvixGameValues.json", platform::AssetKind::Text));
  // Lookup goes by kind as well as name: the template "TarvixGame" is not found as a sprite.
  EXPECT_FALSE(bundle->Contains("TarvixGame", platform::AssetKind::Sprite));
  EXPECT_FALSE(bundle->Contains("OtherGame"));

  platform::SceneObject* game = bundle->LoadTemplate(t.engine, "TarvixGame", &error);
  ASSERT_NE(game, nullptr) << error;
  EXPECT_EQ(bundle->LoadTemplate(t.engine, "TarvixGame"), game);  // once per bundle
  // The reference is taken while the bundle is alive, then read again once the bundle is gone, to
  // see whether the object is still there.
  const platform::ObjectRef kept(game);
  // Release drops the raw entries, so even the manifest can no longer be read, while the bundle
  // object itself lives until the reset below.
  bundle->Release();
  EXPECT_EQ(bundle->Entry("manifest.json"), nullptr);
  bundle.reset();
  ASSERT_NE(kept.Get(), nullptr);
  EXPECT_EQ(t.engine.Assets().FindText("TarvixGameValues.json")->text, R"({"Default": {"ScoreValues": 7}})");
  // Copying the template walks its whole tree, so this also shows that the child "tile" outlived
  // the bundle, not just the root.
  platform::SceneObject* copy = t.GetScene().Instantiate(*kept.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ChildCount(), 1u);
}

TEST(AssetBundleTest, CraftedArchivesAreRefusedWithAReason) {
  Files many;
  many.push_back({"manifest.json", "{}"});
  // With the manifest this makes 10,001 entries, all nearly free in bytes, so the refusal has to
  // come from their number.
  for (int i = 0; i < 10000; ++i) many.push_back({"e" + std::to_string(i), ""});
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string zipped = Zip(SmallBundle());
  // A game template whose objects, or one field value, nest 100,000 deep: no
  // walk over it may exhaust the stack.
  std::string deepObjects = R"({"name": "TarvixGame")";
  std::string deepField = R"({"name": "TarvixGame", "components": [{"type": "Image", "colour": )";
  for (int i = 0; i < 100'000; ++i) {
    // The leading comma continues the object left open by the pass before. Each pass opens one
    // list and one object, which the "}]" of the next loop closes.
    deepObjects += R"(, "children": [{"name": "L")";
    deepField += "[";
  }
  for (int i = 0; i < 100'000; ++i) {
    deepObjects += "}]";
    deepField += "]";
  }
  deepObjects += "}";
  // Closes the component, the component list and the root object, in that order, so the text is
  // valid JSON and fails for its depth alone.
  deepField += "}]}";
  auto withGame = [](const std::string& game) {
    return Zip({{"manifest.json", R"({"templates": ["game.json"]})"}, {"game.json", game}});
  };
  struct Case {
    const char* name;
    std::string bytes;
    // A piece of the error text that has to appear, so a case cannot pass by being refused for
    // some other reason.
    const char* says;
  };
  // ClaimSize patches the first entry, so "big" stands ahead of the manifest in its archive. Twin
  // turns "a" and "b" into two entries named "a".
  const Case cases[] = {
      {"parent folder", Zip({{"manifest.json", "{}"}, {"../evil", "x"}}), "unsafe entry name"},
      {"parent inside", Zip({{"manifest.json", "{}"}, {"a/../../evil", "x"}}), "unsafe entry name"},
      {"absolute", Zip({{"manifest.json", "{}"}, {"/etc/evil", "x"}}), "unsafe entry name"},
      {"drive", Zip({{"manifest.json", "{}"}, {"C:/evil", "x"}}), "unsafe entry name"},
      {"backslash", Zip({{"manifest.json", "{}"}, {"..\\evil", "x"}}), "unsafe entry name"},
      {"duplicate", Twin(Zip({{"manifest.json", "{}"}, {"a", "1"}, {"b", "2"}})), "exists"},
      {"claims 4 GB", ClaimSize(Zip({{"big", "tiny"}, {"manifest.json", "{}"}}), 0xfffffff0u), "big"},
      {"10,000 empty entries", Zip(many), "entries"},
      {"random bytes", noise, "not a zip archive"},
      {"no bytes", "", "no bytes"},
      {"cut short", zipped.substr(0, zipped.size() / 2), "not a zip archive"},
      {"no manifest", Zip({{"a", "1"}}), "no manifest.json"},
      {"manifest names a missing file", Zip({{"manifest.json", R"({"templates": ["nowhere.json"]})"}}), "missing entry"},
      // The manifest is read as a content folder's is, with the same messages.
      {"sprites not a list", Zip({{"manifest.json", R"({"sprites": {"name": "dot"}})"}}), "manifest.json: sprites: expected a list"},
      {"a width that is no number", Zip({{"manifest.json", R"({"sprites": [{"name": "dot", "width": "wide"}]})"}}),
       "manifest.json: sprites[0].width: expected a number"},
      {"a height no float holds", Zip({{"manifest.json", R"({"sprites": [{"name": "dot", "height": 1e39}]})"}}),
       "manifest.json: sprites[0].height: number out of range"},
      {"a clip without a name", Zip({{"manifest.json", R"({"clips": [{"file": "a.wav"}]})"}}), "manifest.json: clips[0].name: missing"},
      {"a clip's file missing", Zip({{"manifest.json", R"({"clips": [{"name": "pop", "file": "pop.wav"}]})"}}),
       R"(clips[0]: manifest names missing entry "pop.wav")"},
      {"a scene entry that is no name", Zip({{"manifest.json", R"({"scene": [3]})"}}), "manifest.json: scene[0]: expected a template name"},
      {"objects nested 100,000 deep", withGame(deepObjects), R"(template "TarvixGame" (game.json) nests deeper than 256)"},
      {"a field nested 100,000 deep", withGame(deepField), R"(template "TarvixGame" (game.json) nests deeper than 256)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(platform::AssetBundle::Open(c.bytes, {}, {}, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

TEST(AssetBundleTest, SizesAreCheckedAgainstTheLimitsBeforeDecompression) {
  const std::string big(1 << 20, 'a');  // compresses to almost nothing
  const std::string zip = Zip({{"manifest.json", "{}"}, {"big", big}, {"big2", big}});
  std::string error;
  platform::BundleLimits entry;
  // One byte under the entry's 1,048,576, so this is the nearest limit that must refuse it.
  entry.maxEntrySize = big.size() - 1;
  EXPECT_EQ(platform::AssetBundle::Open(zip, entry, {}, &error), nullptr);
  EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;
  platform::BundleLimits total;
  // The limit is 1,048,586 bytes. The manifest's 2 and the first big entry make 1,048,578 and fit;
  // the second takes the sum to 2,097,154. Each entry alone is within bounds, so only the sum can
  // fail.
  total.maxTotalSize = big.size() + 10;
  EXPECT_EQ(platform::AssetBundle::Open(zip, total, {}, &error), nullptr);
  EXPECT_NE(error.find("add up"), std::string::npos) << error;
  // The same archive opens under the default limits, so the two refusals above come from the
  // lowered limits and not from the archive.
  EXPECT_NE(platform::AssetBundle::Open(zip, {}, {}, &error), nullptr) << error;
}

// The game's own content, packed by the publisher tool, opens off the frame
// thread while frames keep running, and its game template builds.
TEST(AssetBundleTest, TheGameContentOpensOnAWorkerWhileFramesRun) {
  const fs::path path = TempPath("game.zip");
  publish::Pack(TARVIX_ASSET_DIR, path);
  std::string bytes = *platform::ReadWholeFile(path);
  fs::remove(path);

  BundleEngine t;
  auto job = platform::BundleOpenJob::Start(std::move(bytes));
  std::unique_ptr<platform::AssetBundle> bundle;
  bool picked = false;
  platform::SceneObject* holder = t.GetScene().CreateObject("holder");
  auto* hooks = holder->AddComponent(std::make_unique<test::Hooks>());
  // The lambda captures nothing on purpose: a coroutine copies its parameters into its own frame,
  // but captures would die with this temporary lambda at the first suspension. The two references
  // point at locals that outlive the loop below.
  hooks->StartRoutine([](std::shared_ptr<platform::BundleOpenJob> j, std::unique_ptr<platform::AssetBundle>& out,
                         bool& done) -> platform::Routine {
    // Named, not a temporary: GCC 12 mishandles temporaries with destructors in a co_await.
    const platform::WaitUntil opened{[j] { return j->Done(); }};
    co_await opened;
    out = j->Take();
    // Set last, because the loop below stops on it and the bundle has to be in place by then.
    done = true;
  }(job, bundle, picked));
  // Frames run until the worker is done; a stuck worker fails the test rather than hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!picked && std::chrono::steady_clock::now() < deadline) {
    t.Step();
    // Gives the worker a chance to run on a machine with few cores, where this loop could
    // otherwise keep the processor busy.
    std::this_thread::yield();
  }
  ASSERT_TRUE(picked);
  ASSERT_NE(bundle, nullptr) << job->Error();
  std::string error;
  EXPECT_NE(bundle->LoadTemplate(t.engine, "TarvixGame", &error), nullptr) << error;
  for (int i = 1; i <= 15; ++i) {
    EXPECT_TRUE(bundle->Contains("BlockVariantParent" + std::to_string(i), platform::AssetKind::Template)) << i;
  }
  for (const char* sprite : {"blue", "green", "purple", "red", "yellow", "sound on", "sound off"}) {
    EXPECT_TRUE(bundle->Contains(sprite, platform::AssetKind::Sprite)) << sprite;
  }
  for (const char* clip : {"GameOver", "PickSound", "PlacingSound", "IncorrectPlacement", "CompletedRow"}) {
    EXPECT_TRUE(bundle->Contains(clip, platform::AssetKind::Clip)) << clip;
  }
}

}  // namespace
}  // namespace tarvix
