// The content loader: the game's own content loads whole, and a bad description
// fails with the file and the place named instead of half-loading.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "controller/tarvix.h"
#include "platform/content/content_loader.h"
#include "platform/content/content_source.h"
#include "platform/content/engine_components.h"
#include "../test_engine.h"

namespace tarvix {
namespace {

// Each test gets a fresh engine, so templates, assets and log lines never carry over from one test
// to the next. Component types are registered before any load because descriptions name them as
// text, and an unregistered name is an error.
struct ContentTest : ::testing::Test {
  test::TestEngine t;
  void SetUp() override {
    platform::RegisterEngineComponents(t.engine.Registry());
    RegisterGameComponents(t.engine.Registry());
  }
};

TEST_F(ContentTest, GameContentLoadsWithTheTreeTheControllerBinds) {
  const platform::ContentLoadResult result = platform::LoadContentFolder(t.engine, TARVIX_ASSET_DIR);
  ASSERT_TRUE(result.ok) << result.error;
  // The order counts as well as the names: the scene list comes back as the manifest gives it.
  EXPECT_EQ(result.scene, (std::vector<std::string>{"MainCamera", "TarvixGame"}));

  const platform::SceneObject* root = t.engine.Assets().FindTemplate("TarvixGame");
  ASSERT_NE(root, nullptr);
  const auto* controller = root->GetComponent<Tarvix>();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->BlockVariants.size(), 15u);
  EXPECT_EQ(controller->ColourSprites.size(), 5u);
  EXPECT_NE(controller->localJsonGameValuesText, nullptr);
  // References into the same tree resolve to that tree's objects.
  EXPECT_EQ(controller->gameOverPanel.Get(), root->ChildAt("2/2"));
  EXPECT_EQ(controller->PauseScreen().Get(), root->ChildAt("2/5"));

  struct Expect {
    // Child indexes from zero, joined by slashes: "2/1/0" is the root's third child, then its
    // second child, then that one's first.
    const char* path;
    // The object's own flag, not whether its parents are active: "2/1/0" is expected active under
    // the inactive "2/1".
    bool active;
  };
  for (const Expect& e : {Expect{"0", true}, Expect{"1", true}, Expect{"2/0", true}, Expect{"2/1", false},
                          Expect{"2/1/0", true}, Expect{"2/1/1/0", true}, Expect{"2/2", false}, Expect{"2/2/0", true},
                          Expect{"2/2/2", true}, Expect{"2/2/3", true}, Expect{"2/3", true}, Expect{"2/3/1", true},
                          Expect{"2/3/2", true}, Expect{"2/3/3", true}, Expect{"2/4", false}, Expect{"2/4/0", true},
                          Expect{"2/4/1", false}, Expect{"2/4/2", false}, Expect{"2/5", false}, Expect{"3/0", true},
                          Expect{"3/1", true}, Expect{"3/2", true}}) {
    const platform::SceneObject* o = root->ChildAt(e.path);
    ASSERT_NE(o, nullptr) << e.path;
    EXPECT_EQ(o->ActiveSelf(), e.active) << e.path;
  }

  // Every block template: the block on child 0, a unit on its own position, whole-number offsets.
  for (const auto& variant : controller->BlockVariants) {
    const platform::SceneObject* holder = variant.Get();
    ASSERT_NE(holder, nullptr);
    const platform::SceneObject* block = holder->Child(0);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetComponent<BlockParent>(), nullptr) << holder->Name();
    bool unitOnOwnPosition = false;
    for (const auto* unit : block->GetComponentsInChildren<BlockUnit>()) {
      // The offset is taken in world space and so includes the block's scale. Dividing by that
      // scale below gives it in cells: at a scale of 0.5, a world offset of 1.5 is 3 cells.
      const platform::Vec3 p = unit->Object().WorldPosition() - block->WorldPosition();
      const platform::Vec3 s = block->WorldScale();
      const float x = p.x / s.x, y = p.y / s.y;
      // Compares with the nearest whole number and allows float rounding, since the subtraction
      // and division rarely give an exact integer.
      EXPECT_FLOAT_EQ(x, std::round(x)) << holder->Name();
      EXPECT_FLOAT_EQ(y, std::round(y)) << holder->Name();
      // Collected over all units, as one unit at offset (0, 0) is enough for the block and the
      // others may lie anywhere on the grid.
      unitOnOwnPosition = unitOnOwnPosition || (std::round(x) == 0 && std::round(y) == 0);
    }
    EXPECT_TRUE(unitOnOwnPosition) << holder->Name();
  }
}

// Content read from something that is not a folder, as from an Android package.
struct MemoryContent : platform::ContentSource {
  // The transparent std::less<> lets find take a string_view directly, without building a
  // std::string for each lookup.
  std::map<std::string, std::string, std::less<>> files;
  std::optional<std::string> Read(std::string_view relative, std::string& error) const override {
    // Checked ahead of the lookup so that a path leading outside gets its own message.
    // "../outside.json" is not in the map either and would otherwise be reported as merely
    // unreadable.
    if (!platform::IsContentPath(relative)) {
      error = std::string(relative) + ": not a path inside the content folder";
      return std::nullopt;
    }
    const auto found = files.find(relative);
    if (found == files.end()) {
      error = Locate(relative) + ": cannot be read";
      return std::nullopt;
    }
    return found->second;
  }
  // Only labels a path for messages. Files are looked up by the bare relative path, without the
  // prefix.
  std::string Locate(std::string_view relative) const override { return "apk:" + std::string(relative); }
};

TEST_F(ContentTest, ContentLoadsFromAnySourceAndStaysInsideIt) {
  auto shared = std::make_shared<MemoryContent>();
  // The loader takes the shared pointer, and this reference to the same object lets the test swap
  // the manifest between two loads.
  MemoryContent& content = *shared;
  content.files["manifest.json"] = R"({"templates": ["t/root.json"], "texts": [{"name": "Values", "file": "v.json"}],
                                       "scene": ["Root"]})";
  content.files["t/root.json"] = R"({"name": "Root", "children": [{"name": "Child"}]})";
  content.files["v.json"] = "{}";
  const platform::ContentLoadResult result = platform::LoadContent(t.engine, shared);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.scene, (std::vector<std::string>{"Root"}));
  ASSERT_NE(t.engine.Assets().FindTemplate("Root"), nullptr);

  // A manifest entry that climbs out of the content is refused, not followed.
  content.files["manifest.json"] = R"({"templates": ["../outside.json"]})";
  const platform::ContentLoadResult outside = platform::LoadContent(t.engine, shared);
  EXPECT_FALSE(outside.ok);
  // The message has to name the path as the manifest wrote it, so that the bad entry can be found.
  EXPECT_NE(outside.error.find("../outside.json: not a path inside the content folder"), std::string::npos)
      << outside.error;
}

TEST_F(ContentTest, BadDescriptionsFailWithTheirPlaceNamed) {
  struct Case {
    const char* description;
    const char* mentions;
  };
  // Every row breaks one rule. "playButton" is no field of the component, while "resumeButton" is
  // one but points at child B, which has no Button. For the number rows, -3e9 lies below the
  // 32-bit minimum of -2,147,483,648, and 1e39 above the largest float, about 3.4e38.
  const Case cases[] = {
      {R"({"name": "A", "components": [{"type": "NoSuchType"}]})", "unknown component type \"NoSuchType\""},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrdr": 1}]})", "unknown field \"sortingOrdr\""},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrder": "high"}]})", "expected a number"},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sprite": {"sprite": "none"}}]})", "no sprite named"},
      {R"({"name": "A", "components": [{"type": "Tarvix", "gameOverPanel": {"object": "0/4"}}]})", "no object at path"},
      {R"({"name": "A", "children": [{"name": "B"}],
           "components": [{"type": "Tarvix", "playButton": {"object": "0", "component": "Button"}}]})", "unknown field"},
      {R"({"name": "A", "children": [{"name": "B"}],
           "components": [{"type": "Tarvix", "resumeButton": {"object": "0", "component": "Button"}}]})", "no Button"},
      {R"({"name": "A", "position": [1]})", "expected [x, y]"},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "colour": "#12345"}]})", "colour"},
      {R"([1, 2])", "expected an object description"},
      {R"({"name": )", "not valid JSON"},
      // Numbers past their field's range, which once converted out of range.
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrder": 1e300}]})", "expected a whole number"},
      {R"({"name": "A", "components": [{"type": "SpriteRenderer", "sortingOrder": -3e9}]})", "expected a whole number"},
      {R"({"name": "A", "components": [{"type": "Image", "fillAmount": 1e300}]})", "fillAmount: number out of range"},
      {R"({"name": "A", "position": [1, -1e39]})", "root.position: number out of range"},
      {R"({"name": "A", "components": [{"type": "BoxCollider2D", "size": [1e300, 1]}]})", "number out of range"},
      {R"({"name": 12})", "root.name: expected a text"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Counted anew for each case, so the check after the load sees only what this one description
    // left behind.
    const std::size_t before = t.GetScene().Templates().size();
    // "test.json" is no file on disk: the description is passed as text, and the name serves only
    // to mark the source in error messages.
    EXPECT_EQ(platform::LoadTemplate(t.engine, c.description, "test.json", &error), nullptr) << c.description;
    EXPECT_NE(error.find("test.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
    EXPECT_EQ(t.GetScene().Templates().size(), before) << "a failed load leaves no half-built template";
  }
}

// Each level nests {"children": [...]}; ten thousand of them once exhausted the stack.
std::string Nested(int levels) {
  std::string text;
  // Starts at 1 because the leaf is a level too: Nested(3) is two wrapping objects around "Leaf",
  // and Nested(1) is the leaf alone.
  for (int i = 1; i < levels; ++i) text += R"({"name": "L", "children": [)";
  text += R"({"name": "Leaf"})";
  // Closes the child list and then its object, once for each wrapper opened above.
  for (int i = 1; i < levels; ++i) text += "]}";
  return text;
}

TEST_F(ContentTest, NestingIsCappedWithThePlaceNamed) {
  std::string error;
  EXPECT_NE(platform::LoadTemplate(t.engine, Nested(64), "deep.json", &error), nullptr) << error;
  // 64 levels load and 65 is the first depth refused, so the pair pins the limit exactly. 10,000
  // checks that the refusal comes before deep recursion can use up the stack.
  for (int levels : {65, 10'000}) {
    SCOPED_TRACE(levels);
    const std::size_t before = t.GetScene().Templates().size();
    EXPECT_EQ(platform::LoadTemplate(t.engine, Nested(levels), "deep.json", &error), nullptr);
    // The place is spelled out as child indexes from the root, so at this depth it is long. Only
    // its start is matched, and printed errors are cut to 200 characters.
    EXPECT_NE(error.find("deep.json: root/0/0/0/0"), std::string::npos) << error.substr(0, 200);
    EXPECT_NE(error.find("nested more than 64 deep"), std::string::npos) << error.substr(0, 200);
    EXPECT_EQ(t.GetScene().Templates().size(), before);
  }
}

// A content folder of its own, removed with the object.
struct ContentFolder {
  std::filesystem::path path;
  ContentFolder() {
    // mkdtemp replaces the six X's in place with a unique ending, so it needs this writable
    // string, and the finished name is read back from it.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvix-content-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ContentFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw for a file that cannot be removed, which
    // matters in a destructor.
    std::filesystem::remove_all(path, ignored);
  }
  // Writes straight into the folder and creates no subfolders, so names must not contain any.
  // Binary mode keeps the picture and sound headers byte for byte.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
};

TEST_F(ContentTest, ManifestMistakesNameTheirPlace) {
  const struct {
    const char* manifest;
    // Places count from zero: a mistake in the second sprite is reported as sprites[1].
    const char* mentions;
  } cases[] = {
      {R"([])", "manifest.json: expected an object"},
      {R"({"sprites": {"name": "a"}})", "manifest.json: sprites: expected a list"},
      {R"({"sprites": [{"name": "a"}, {"name": 7}]})", "manifest.json: sprites[1].name: expected a text"},
      {R"({"sprites": [{"width": 1}]})", "manifest.json: sprites[0].name: missing"},
      {R"({"sprites": [{"name": "a", "width": "wide"}]})", "manifest.json: sprites[0].width: expected a number"},
      {R"({"sprites": [{"name": "a", "height": 1e300}]})", "manifest.json: sprites[0].height: number out of range"},
      {R"({"clips": [{"name": "a", "length": 1}, "b"]})", "manifest.json: clips[1]: expected an object"},
      {R"({"texts": [{"name": "a", "file": ["x"]}]})", "manifest.json: texts[0].file: expected a text"},
      {R"({"templates": [3]})", "manifest.json: templates[0]: expected a file name"},
      {R"({"scene": [null]})", "manifest.json: scene[0]: expected a template name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    // A new folder for each case, removed at the end of the pass, so no manifest is left for the
    // next one to find.
    ContentFolder folder;
    folder.Write("manifest.json", c.manifest);
    const platform::ContentLoadResult result = platform::LoadContentFolder(t.engine, folder.path);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
  }
}

TEST_F(ContentTest, MissingOrBrokenPicturesAndSoundsAreNamedInTheLog) {
  ContentFolder folder;
  // The first 8 bytes are the PNG signature. "rest" is no picture data, yet no error is expected
  // for this file, so the loader's check does not reach as far as decoding it.
  folder.Write("good.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  // The explicit length is needed: the header contains zero bytes, and without it the string would
  // end after "RIFF" and the 0x24, 5 bytes instead of 16.
  folder.Write("good.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  folder.Write("text.png", "not a picture");
  // Starts like a sound but stops after 4 bytes. It has to be reported as no WAV instead of being
  // read past its end.
  folder.Write("short.wav", "RIFF");
  folder.Write("manifest.json", R"({
    "sprites": [{"name": "fine", "image": "good.png"}, {"name": "gone", "image": "gone.png"},
                {"name": "junk", "image": "text.png"}, {"name": "plain"}],
    "clips": [{"name": "ok", "file": "good.wav"}, {"name": "cut", "file": "short.wav"}, {"name": "none", "file": "none.wav"}]
  })");
  const platform::ContentLoadResult result = platform::LoadContentFolder(t.engine, folder.path);
  ASSERT_TRUE(result.ok) << result.error << " (the game falls back and goes on)";
  std::vector<std::string> errors;
  // Other levels are skipped, so ordinary messages from the load do not disturb the exact
  // comparison below.
  for (const auto& line : t.engine.GetLog().History()) {
    if (line.level == platform::LogLevel::Error) errors.push_back(line.text);
  }
  const std::string manifest = (folder.path / "manifest.json").string();
  // The whole list is compared, so order and count matter: sprites before clips, each in manifest
  // order. "fine" and "ok" add no line, and neither does "plain", which names no image. Indexes
  // count the good entries too, so "gone" is sprites[1].
  EXPECT_EQ(errors, (std::vector<std::string>{
                        manifest + ": sprites[1] (sprite \"gone\"): gone.png is missing; the sprite is drawn as its plain shape",
                        manifest + ": sprites[2] (sprite \"junk\"): text.png is not a PNG picture; the sprite is drawn as its plain shape",
                        manifest + ": clips[1] (clip \"cut\"): short.wav is not a WAV sound; the clip is silent",
                        manifest + ": clips[2] (clip \"none\"): none.wav is missing; the clip is silent",
                    }));
}

TEST_F(ContentTest, ReferencesInsideATemplateFollowItsInstances) {
  std::string error;
  // Object paths start at the template's root: "1" is "Pause", the second child, and "1/0" its
  // child "Resume". "Pause" is inactive, so the references must resolve to inactive objects as
  // well.
  platform::SceneObject* tmpl = platform::LoadTemplate(t.engine, R"({
    "name": "Root",
    "components": [{"type": "Tarvix", "PauseScreenObject": {"object": "1"},
                    "resumeButton": {"object": "1/0", "component": "Button"}}],
    "children": [{"name": "Other"}, {"name": "Pause", "active": false,
                  "children": [{"name": "Resume", "components": [{"type": "Button"}]}]}]})",
                                                       "inline", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  platform::SceneObject* a = t.GetScene().Instantiate(*tmpl);
  // Two copies, so that references which all ended up in one tree would show as a mismatch in the
  // other.
  platform::SceneObject* b = t.GetScene().Instantiate(*tmpl);
  for (platform::SceneObject* copy : {a, b}) {
    const auto* controller = copy->GetComponent<Tarvix>();
    // Compared with the copy's own child: a reference still pointing into the template, or into
    // the other copy, fails here.
    EXPECT_EQ(controller->PauseScreen().Get(), copy->ChildAt("1"));
    // A reference to a component has to be carried over too, to the Button on this copy's own
    // "Resume" and not just to the object that holds it.
    EXPECT_EQ(controller->ResumeButton().Get(), copy->ChildAt("1/0")->GetComponent<platform::Button>());
  }
}

// Templates built together may name one listed after them; when one of them
// is bad, none stays and the store gives back the templates it held before.
TEST_F(ContentTest, TemplatesBuiltTogetherNameEachOtherOrNoneStays) {
  std::string error;
  platform::SceneObject* oldTile = platform::LoadTemplate(t.engine, R"({"name": "Tile"})", "old.json", &error);
  ASSERT_NE(oldTile, nullptr) << error;
  // Puts the old tile in the store under the name the batch below also uses, so there is an
  // earlier entry to lose or to get back.
  t.engine.Assets().AddTemplate("Tile", oldTile);
  const std::string game = R"({"name": "Game", "components": [{"type": "Tarvix", "slotPrefab": {"template": "Tile"}}]})";
  const std::string badTile = R"({"name": "Tile", "components": [{"type": "NoSuchType"}]})";
  // The bad tile comes second, after a game description that is itself valid, so a loader that
  // kept templates as it went would leave "Game" behind.
  EXPECT_FALSE(platform::LoadTemplates(t.engine, {{game, "game.json"}, {badTile, "tile.json"}}, &error));
  EXPECT_NE(error.find("tile.json: root.components[0]: unknown component type"), std::string::npos) << error;
  EXPECT_EQ(t.engine.Assets().FindTemplate("Game"), nullptr);
  // The same pointer as before, not merely some "Tile": the store has to hand back the very object
  // it held before the failed batch.
  EXPECT_EQ(t.engine.Assets().FindTemplate("Tile"), oldTile);

  // The same game text loads once its tile is good, although "Tile" is listed after it, so the
  // failure above came from the tile alone.
  ASSERT_TRUE(platform::LoadTemplates(t.engine, {{game, "game.json"}, {R"({"name": "Tile"})", "tile.json"}}, &error)) << error;
  EXPECT_NE(t.engine.Assets().FindTemplate("Game"), nullptr);
  // After a good batch the new tile takes over the name, and the old object is no longer what the
  // store returns for it.
  EXPECT_NE(t.engine.Assets().FindTemplate("Tile"), oldTile);
}

}  // namespace
}  // namespace tarvix
