// A bundle is a usable game only when it holds everything the binding reads:
// the game's own content passes, and each crafted fault of it is refused with a
// line naming the template and the path or entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "../platform/bundle/zip_files.h"
#include "controller/game_content_check.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix {
namespace {

using nlohmann::json;

// The entries of a bundle, by path, to be edited and zipped again.
struct Content {
  // Each entry's raw text, keyed by its path in the zip. It is kept as text, not as parsed JSON,
  // so a case can also put in text that it wrote itself.
  std::map<std::string, std::string> files;

  // Throws when the path is not an entry or its text is not JSON, so a wrong path in an edit ends
  // the test instead of passing for a refusal.
  json Read(const std::string& path) const { return json::parse(files.at(path)); }
  void Write(const std::string& path, const json& doc) { files[path] = doc.dump(); }
  json Manifest() const { return Read("manifest.json"); }
  // The entry path of the template of that name.
  std::string TemplatePath(std::string_view name) const {
    // Kept in a local because the loop walks a reference into it; iterating Manifest().at(...)
    // directly would, before C++23, read a destroyed temporary.
    const json manifest = Manifest();
    for (const json& path : manifest.at("templates")) {
      // The name is the one written inside the template's document, not its file name; a document
      // without a name compares as "" and is passed over.
      if (Read(path.get<std::string>()).value("name", "") == name) return path.get<std::string>();
    }
    // ADD_FAILURE marks the test failed without leaving the function, which a function returning a
    // value needs: the ASSERT macros return void.
    ADD_FAILURE() << "no template " << name << " in the game's content";
    return "";
  }
  // The path is looked up before the edit runs, so an edit may replace the whole document. Each
  // call writes its result back, so several calls in one case add up.
  void EditTemplate(std::string_view name, const std::function<void(json&)>& edit) {
    const std::string path = TemplatePath(name);
    json doc = Read(path);
    edit(doc);
    Write(path, doc);
  }
  // Drops the named entry from one of the manifest's lists.
  void DropFromManifest(const char* list, std::string_view name) {
    // A parsed copy: nothing changes in the bundle until it is written back below. Only the
    // listing goes; the entry's own file stays in the zip.
    json manifest = Manifest();
    json& items = manifest.at(list);
    for (auto it = items.begin(); it != items.end(); ++it) {
      // A list item is either a path, whose document holds the name, or an object holding its name
      // itself. Both kinds are matched here, so one function serves all the lists.
      const bool named = it->is_string() ? Read(it->get<std::string>()).value("name", "") == name
                                         : it->value("name", "") == name;
      if (named) {
        // Erasing invalidates the iterator, so the loop must end here; only the first match is
        // dropped.
        items.erase(it);
        break;
      }
    }
    Write("manifest.json", manifest);
  }
  std::string Zipped() const { return test::Zip({files.begin(), files.end()}); }
};

// The game's content as the publisher packs it, once per test run.
const Content& GameContent() {
  // Packing is the slow part, so the result is built on the first call and shared. It is const: a
  // case works on its own copy, and no fault leaks into the next.
  static const Content content = [] {
    const std::filesystem::path path = test::BundleTempPath("check.zip");
    publish::Pack(TARVIX_ASSET_DIR, path);
    std::string error;
    auto bundle = platform::AssetBundle::OpenFile(path, {}, {}, &error);
    // Removed before the result is checked, so a failed open leaves no temporary file. The entries
    // are read after this, so the bundle must not need the file any more.
    std::filesystem::remove(path);
    if (!bundle) throw std::runtime_error(error);
    Content c;
    for (const std::string& name : bundle->EntryNames()) c.files[name] = *bundle->Entry(name);
    return c;
  }();
  return content;
}

// What the game says of a bundle: why it does not open, why it is no game, or "" when it is one.
std::string Verdict(const std::string& bytes, std::string_view gameName) {
  std::string error;
  auto bundle = platform::AssetBundle::Open(bytes, {}, {}, &error);
  // Errors of opening and of checking come back through the same string, so a case need not know
  // which of the two steps refuses its fault.
  if (!bundle) return error;
  return CheckGameBundle(*bundle, gameName).value_or("");
}

// The smallest node a template can hold here, with no components or children. The inner braces
// form a key and value pair, which the JSON library turns into an object.
json Child(std::string name) { return {{"name", std::move(name)}}; }

TEST(GameContentCheckTest, OnlyABundleTheBindingCanUseIsAGame) {
  const struct Case {
    const char* name;
    std::function<void(Content&)> edit;
    // Otherwise a part of the expected line, not the whole of it.
    const char* says;  // "" when the bundle is a game
    // The game template's name is this with "Game" after it: "Other" makes the check look for
    // "OtherGame".
    std::string_view gameName = "Tarvix";
  } cases[] = {
      {"the game's own content", [](Content&) {}, ""},
      {"children beyond the listed ones", [](Content& c) {
         c.EditTemplate("TarvixGame", [](json& t) { t["children"].push_back(Child("Extra")); });
         // Node 2/3 holds the play button at index 1. Extras go at the end, so the paths the
         // binding reads still lead to the same objects.
         c.EditTemplate("TarvixGame", [](json& t) { t["children"][2]["children"][3]["children"].push_back(Child("Extra")); });
       }, ""},
      {"no game values text: the built-in values serve", [](Content& c) { c.DropFromManifest("texts", "TarvixGameValues.json"); }, ""},
      {"an empty game template", [](Content& c) { c.EditTemplate("TarvixGame", [](json& t) { t = Child("TarvixGame"); }); },
       R"(template "TarvixGame" has no object at 3/0 (blockSlots[0]))"},
      {"a game template with a single child", [](Content& c) {
         // Children 1, 2 and 3 are all gone, yet the line expected names 3/0, the first path
         // reported.
         c.EditTemplate("TarvixGame", [](json& t) { t["children"] = json::array({t["children"][0]}); });
       }, R"(template "TarvixGame" has no object at 3/0 (blockSlots[0]))"},
      {"the score and the combo swapped", [](Content& c) {
         // The binding goes by position, not by name: what stood at 2/1 is now at 2/0 and carries
         // no TextLabel.
         c.EditTemplate("TarvixGame", [](json& t) { std::swap(t["children"][2]["children"][0], t["children"][2]["children"][1]); });
       }, R"(template "TarvixGame": object 2/0 (scoreText) has no TextLabel)"},
      {"a play button that is no button", [](Content& c) {
         // The object stays in its place and loses only its components, so the line must name the
         // missing Button and not a missing object.
         c.EditTemplate("TarvixGame", [](json& t) { t["children"][2]["children"][3]["children"][1]["components"] = json::array(); });
       }, R"(template "TarvixGame": object 2/3/1 (playButton) has no Button)"},
      {"no background picture", [](Content& c) {
         c.EditTemplate("TarvixGame", [](json& t) { t["children"][1].erase("components"); });
       }, R"(template "TarvixGame": object 1 (BgRenderer) has no SpriteRenderer)"},
      {"no cell template", [](Content& c) { c.DropFromManifest("templates", "BaseTile"); }, R"(no template "BaseTile")"},
      {"a block template missing", [](Content& c) { c.DropFromManifest("templates", "BlockVariantParent15"); },
       R"(no template "BlockVariantParent15")"},
      {"a block template without its block", [](Content& c) {
         c.EditTemplate("BlockVariantParent7", [](json& t) { t.erase("children"); });
       }, R"(template "BlockVariantParent7" has no block at 0)"},
      {"a missing colour sprite", [](Content& c) { c.DropFromManifest("sprites", "purple"); }, R"(no sprite "purple")"},
      {"a missing sound switch sprite", [](Content& c) { c.DropFromManifest("sprites", "sound off"); }, R"(no sprite "sound off")"},
      {"a missing clip", [](Content& c) { c.DropFromManifest("clips", "CompletedRow"); }, R"(no clip "CompletedRow")"},
      {"an unknown field in a block template", [](Content& c) {
         c.EditTemplate("BlockVariantParent3", [](json& t) {
           // These indexes are the ones in the expected line: child 0, its child 0, component 0,
           // written root/0/0.components[0].
           json& renderer = t["children"][0]["children"][0]["components"][0];
           renderer["sortdegrrOin"] = renderer["sortingOrder"];
           renderer.erase("sortingOrder");
         });
       }, R"(template "BlockVariantParent3" does not build: bundle:templates/blocks/block_03.json: root/0/0.components[0](SpriteRenderer): unknown field "sortdegrrOin")"},
      {"an unknown component type in the game root", [](Content& c) {
         // Added after the SpriteRenderer, which keeps its place, so the expected line points at
         // components[1].
         c.EditTemplate("TarvixGame", [](json& t) { t["children"][1]["components"].push_back({{"type", "Sparkles"}}); });
       }, R"(template "TarvixGame" does not build: bundle:templates/tarvix_game.json: root/1.components[1]: unknown component type "Sparkles")"},
      {"a field of the wrong type", [](Content& c) {
         c.EditTemplate("TarvixGame", [](json& t) { t["components"][0]["gridSize"] = "ten"; });
       }, R"(template "TarvixGame" does not build: bundle:templates/tarvix_game.json: root.components[0](Tarvix).gridSize: expected a number)"},
      // Every tree is made before any field is set, so templates naming each
      // other build as a content folder's do.
      {"block templates that refer to each other in a circle", [](Content& c) {
         // Added at the end, so the block at 0 is still found in both templates.
         c.EditTemplate("BlockVariantParent4", [](json& t) { t["children"].push_back({{"template", "BlockVariantParent5"}}); });
         c.EditTemplate("BlockVariantParent5", [](json& t) { t["children"].push_back({{"template", "BlockVariantParent4"}}); });
       }, ""},
      {"another game's bundle", [](Content&) {}, R"(no template "OtherGame")", "Other"},
      {"a game template nested 100,000 deep", [](Content& c) {
         // Built as text because json::dump calls itself once per level and could exhaust the
         // stack at this depth. One level would read {"name": "TarvixGame", "children": [{"name":
         // "L"}]}; the last brace closes the root.
         std::string deep = R"({"name": "TarvixGame")";
         for (int i = 0; i < 100'000; ++i) deep += R"(, "children": [{"name": "L")";
         for (int i = 0; i < 100'000; ++i) deep += "}]";
         c.files[c.TemplatePath("TarvixGame")] = deep + "}";
       }, R"(template "TarvixGame" (templates/tarvix_game.json) nests deeper than 256 levels)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Content content = GameContent();
    c.edit(content);
    const std::string verdict = Verdict(content.Zipped(), c.gameName);
    // Searching for "" succeeds in any string, so a bundle that should pass is compared exactly
    // instead.
    if (*c.says == '\0') {
      EXPECT_EQ(verdict, "");
    } else {
      EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // refusal begins with the prefix.
      EXPECT_EQ(verdict.rfind("asset bundle: ", 0), 0u) << verdict;
    }
  }
}

// Once released, a bundle holds no descriptions to check: that is said, not taken for a game.
TEST(GameContentCheckTest, AReleasedBundleIsNotTakenForAGame) {
  std::string error;
  auto bundle = platform::AssetBundle::Open(GameContent().Zipped(), {}, {}, &error);
  ASSERT_NE(bundle, nullptr) << error;
  bundle->Release();
  // No complaint at all becomes "", in which "released" is not found, so accepting the bundle
  // fails the test too.
  EXPECT_NE(CheckGameBundle(*bundle, "Tarvix").value_or("").find("released"), std::string::npos);
}

}  // namespace
}  // namespace tarvix
