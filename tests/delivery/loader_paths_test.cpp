// Every way the program starts ends in one playable game. Each row starts the
// program as it starts by default, through the loader, against a release made
// with `tarvix-publish release` and served on 127.0.0.1, over a data folder of
// its own; and every run of a row asserts what the player then sees: the
// loading screen gone in good time, one game (one controller, one game root),
// a drop that lands and a clear that scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../app/scenario.h"
#include "../program_run.h"
#include "../services/loopback_server.h"
#include "app/script.h"
#include "app/script_player.h"
#include "app/state_dump.h"
#include "game_content_copy.h"
#include "loader_run.h"
#include "loopback_release.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LoopbackRelease;
using SteadyClock = std::chrono::steady_clock;

// Wall seconds: a start whose loading screen still shows by then is stuck.
// Generous, for a busy machine; the slow-server rows count on the content
// flow giving up long before.
constexpr double kLoadingGoneWithin = 30.0;

constexpr const char* kBundle = "TarvixAssetBundle.zip";
constexpr const char* kModule = "TarvixModule.tvxm";
constexpr const char* kValues = "TarvixGameValues.json";

enum class Edition { GooglePlay, Korvel };
enum class Via { InProcess, Program };

// What a row's runs share: the served release, the player's data folder, scratch room.
struct Setting {
  LoopbackRelease& release;
  fs::path data;
  fs::path work;
};

struct Start {
  bool online = true;                                // false: the network is down from this run on
  std::function<void(Setting&)> before = nullptr;   // what changes before this run starts
  std::string source = {};  // the dump's module.source this run must show, where the row is about it
  int points = 0;           // the points a line must score, where the row is about them
  bool servedModule = false;  // the module running is the file the release serves now
  double deadline = 0;        // the content flow's deadline in seconds, where the row is about it
};

struct Row {
  std::string name;
  Edition edition;
  Via via;  // in-process through the game host, or the real tarvix-headless
  std::vector<Start> runs;
};

// Failures name the row, not its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

double Since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// ---- What a release or a data folder is changed into ----

// A copy of the game's content to pack into a bundle of its own.
fs::path ContentCopy(const Setting& s) {
  const fs::path content = s.work / "content";
  fs::remove_all(content);
  test::CopyGameContent(content);
  return content;
}

// The game's content with another game template, zipped as bundle version 1
// as it stands (the publisher's tool refuses some of these).
void BundleWithGameTemplate(Setting& s, const std::string& templateText) {
  const fs::path content = ContentCopy(s);
  test::WriteTextFile(content / "templates" / "tarvix_game.json", templateText);
  s.release.ZipBundle(content, 1);
}

// A game template `depth` levels deep.
std::string NestedTemplate(int depth) {
  std::string text = R"({"name": "TarvixGame", "children": [)";
  for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

// Bundle version 2 whose manifest no longer lists the game template.
void BundleWithoutTheGameAsset(Setting& s) {
  const fs::path content = ContentCopy(s);
  json manifest = test::ReadJsonFile(content / "manifest.json");
  json& templates = manifest["templates"];
  templates.erase(std::remove(templates.begin(), templates.end(), json("templates/tarvix_game.json")), templates.end());
  test::WriteTextFile(content / "manifest.json", manifest.dump(2));
  s.release.ZipBundle(content, 2);  // the publish tool refuses such content itself
  s.release.SetMain("assetbundleversion", 2);
}

// Version 2 of the module: the game's library with bytes of its own after its
// end (which loading ignores), so that its file differs from version 1's.
void PublishModuleUpgrade(Setting& s) {
  const fs::path library = s.work / "module-2.so";
  test::WriteTextFile(library, platform::ReadWholeFile(TARVIX_GAME_MODULE).value_or("") + "module version 2");
  s.release.SignModule(library, 2);
  s.release.SetMain("scriptDLLVersion", 2);
}
// One byte of the served module changed after it was signed and recorded, as
// a broken mirror or a cut-short copy would leave it.
void TamperModule(Setting& s) {
  fs::copy_file(s.release.File(kModule), s.work / "good.tvxm", fs::copy_options::overwrite_existing);
  std::string bytes = s.release.Read(kModule);
  bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x5a);
  s.release.Write(kModule, bytes);
}
void RepairModule(Setting& s) {
  fs::copy_file(s.work / "good.tvxm", s.release.File(kModule), fs::copy_options::overwrite_existing);
}

void CacheDocumentOfAnotherGame(Setting& s) {
  fs::create_directories(s.data);
  platform::Preferences prefs(s.data / "preferences.json");
  ASSERT_TRUE(prefs.SetString("TarvixmainJsonDataText", R"({"mainData":{"devGameName":"Other"}})"));
  ASSERT_TRUE(prefs.Save());
}

// ---- The rows ----

const Start kOnline{};
const Start kOffline{false};

std::vector<Row> Rows() {
  using E = Edition;
  using V = Via;
  return {
      {"GooglePlayOffline", E::GooglePlay, V::Program, {kOffline}},
      {"GooglePlayFirstRun", E::GooglePlay, V::InProcess, {kOnline}},
      {"GooglePlayLaterRun", E::GooglePlay, V::InProcess, {kOnline, kOffline}},
      {"KorvelOffline", E::Korvel, V::InProcess, {kOffline}},
      {"KorvelFirstRun", E::Korvel, V::Program, {{.source = "module"}}},
      {"KorvelLaterRun", E::Korvel, V::InProcess, {{.source = "module"}, {.online = false, .source = "module"}}},
      {"CachedDocumentOfAnotherGame", E::GooglePlay, V::Program, {{.online = false, .before = CacheDocumentOfAnotherGame}}},
      {"KorvelValuesDownloadFails", E::Korvel, V::InProcess,
       {{.before = [](Setting& s) { s.release.Remove(kValues); }}}},
      {"NewerBundleWithoutTheGameAsset", E::Korvel, V::InProcess,
       {kOnline, {.before = BundleWithoutTheGameAsset}}},
      {"FirstRunBundleNotFound", E::Korvel, V::InProcess, {{.before = [](Setting& s) { s.release.Remove(kBundle); }}}},
      {"FirstRunBundleEmpty", E::Korvel, V::InProcess, {{.before = [](Setting& s) { s.release.PublishBundleBytes("", 1); }}}},
      {"FirstRunBundleNotAZip", E::Korvel, V::InProcess,
       {{.before = [](Setting& s) { s.release.PublishBundleBytes("this is not a zip archive\n", 1); }}}},
      // A bundle that is no usable game is refused, so the next start, offline, is not bricked by it.
      {"BundleWithAnEmptyGameTemplate", E::Korvel, V::InProcess,
       {{.before = [](Setting& s) { BundleWithGameTemplate(s, R"({"name": "TarvixGame"})"); }}, kOffline}},
      // In a process of its own: a walk without a depth cap ends the program.
      {"BundleWithAGameTemplateNestedDeep", E::Korvel, V::Program,
       {{.before = [](Setting& s) { BundleWithGameTemplate(s, NestedTemplate(100000)); }}, kOffline}},
      // Version 1 installed; version 2 fails its check, then is fixed under the same version.
      {"RefusedThenFixedModuleUpgrade", E::Korvel, V::InProcess,
       {{.source = "module"},
        {.before =
             [](Setting& s) {
               PublishModuleUpgrade(s);
               TamperModule(s);
             }},
        {.before = RepairModule, .source = "module", .servedModule = true}}},
      // A newer bundle trickling in while a usable one is stored: past the
      // flow's deadline (short here, to keep the row quick) the stored one starts.
      {"BundleServerAtTwoKilobytesASecond", E::Korvel, V::InProcess,
       {kOnline, {.before =
                      [](Setting& s) {
                        s.release.RepublishBundle(2);
                        s.release.Trickle(kBundle, 2048);
                      },
                  .source = "module",
                  .deadline = 3.0}}},
      // A main document 3 s to its first byte still arrives: the release's module runs.
      {"DocumentServerThreeSecondsToFirstByte", E::Korvel, V::InProcess,
       {{.before = [](Setting& s) { s.release.DelayFirstByte(publish::kReleaseMainDocument, 3.0); },
         .source = "module"}}},
      // Newer values that take 3 s to their first byte still arrive and score.
      {"ValuesServerThreeSecondsToFirstByte", E::GooglePlay, V::InProcess,
       {{.before =
             [](Setting& s) {
               s.release.Write(kValues, R"({"Info": {"Version": 5, "Type": "Default"}, "Default": {"ScoreValues": 7}})");
               s.release.DelayFirstByte(kValues, 3.0);
             },
         .points = 7}}},
  };
}

// ---- Playing a run ----

class LoaderPathTest : public ::testing::TestWithParam<Row> {
 protected:
  // Plays script lines whose times count from now.
  void Play(test::LoaderRun& game, const std::string& lines) {
    const double start = game.Time();
    std::istringstream in(lines);
    std::string shifted;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      double at = 0;
      std::string rest;
      words >> at;
      std::getline(words, rest);
      shifted += test::Num(start + at) + rest + "\n";
    }
    app::ScriptError error;
    std::optional<app::Script> script = app::ParseScript(shifted, "play", error);
    ASSERT_TRUE(script) << error.message;
    std::ostringstream err;
    app::ScriptPlayer player(
        *script, *game.host, [&game](const platform::InputEvent& e) { game.backend.Push(e); }, err);
    while (!player.Done()) {
      ASSERT_TRUE(player.Step(game.Time())) << err.str();
      game.Engine().RunFrame();
    }
    EXPECT_EQ(err.str(), "");
  }
  static json State(test::LoaderRun& game) { return json::parse(app::DumpState(*game.host)); }
  static void Wait(test::LoaderRun& game, double seconds) {
    const double end = game.Time() + seconds;
    while (game.Time() < end) game.Engine().RunFrame();
  }

  // From the home screen: into the game, then the first waiting block of the
  // hand into the bottom-left corner with the rest of its rows filled.
  void DropAndClear(test::LoaderRun& game, int points) {
    Play(game, "0.0 click playButton\n");
    Wait(game, 0.3);
    const json before = State(game);
    ASSERT_EQ(before.at("screens").at("home"), false) << "Play did not start the game";
    const json& hand = before.at("hand");
    std::size_t slot = 0;
    while (slot < hand.size() && (hand[slot].is_null() || hand[slot].at("placed") == true)) ++slot;
    ASSERT_LT(slot, hand.size()) << "no block waits in the hand";
    int minX = 99, minY = 99;
    for (const json& u : hand[slot].at("units")) {
      minX = std::min(minX, static_cast<int>(u.at(0).get<double>()));
      minY = std::min(minY, static_cast<int>(u.at(1).get<double>()));
    }
    const test::Cells units = test::UnitCells(hand[slot], -minX, -minY);
    std::set<int> rows;
    for (const auto& [x, y] : units) {
      ASSERT_FALSE(test::IsOccupied(before, x, y)) << "set-up: the corner is taken";
      rows.insert(y);
    }
    test::Cells fills;
    for (int y : rows) {
      for (int x = 0; x < 10; ++x) {
        if (!units.count({x, y}) && !test::IsOccupied(before, x, y)) fills.insert({x, y});
      }
    }
    Play(game, test::FillCells(0.0, fills) + "0.1 drag " + std::to_string(slot) + " " + std::to_string(-minX) + " " +
                   std::to_string(-minY) + "\n");
    Wait(game, 1.0);  // the cells clear one by one
    const json after = State(game);
    EXPECT_EQ(after.at("numberOfBlocksPlaced").get<int>(), before.at("numberOfBlocksPlaced").get<int>() + 1)
        << "the drop did not land";
    const int gained = after.at("score").get<int>() - before.at("score").get<int>();
    EXPECT_GT(gained, 0) << "the clear scored nothing";
    const int lines = static_cast<int>(rows.size());
    if (points > 0) {
      EXPECT_EQ(gained, lines * lines * points);
    }
  }

  void PlayInProcess(const Setting& s, app::HostOptions options, const Start& run) {
    test::LoaderRun game(s.data, options);
    const SteadyClock::time_point start = SteadyClock::now();
    while (!game.AtHome() && Since(start) < kLoadingGoneWithin) game.Engine().RunFrame();
    ASSERT_TRUE(game.AtHome()) << "the loading screen still covers the game after " << Since(start) << " s";
    if (run.points > 0) {
      // The values may arrive while the home screen shows.
      auto answered = [&game] {
        for (const platform::HttpRecord& r : game.host->Http().History()) {
          if (r.url.ends_with(kValues)) return true;
        }
        return false;
      };
      while (!answered() && Since(start) < kLoadingGoneWithin) game.Engine().RunFrame();
      game.Frames(2);
    }
    const json state = State(game);
    if (run.servedModule) {
      EXPECT_EQ(platform::ReadWholeFile(state.at("module").at("path").get<std::string>()),
                platform::ReadWholeFile(s.release.File(kModule)))
          << "the game runs another module than the one served";
    }
    EXPECT_EQ(state.at("gameControllers"), 1);
    EXPECT_EQ(state.at("gameRoots"), 1);
    if (!run.source.empty()) {
      EXPECT_EQ(state.at("module").at("source"), run.source);
    }
    DropAndClear(game, run.points);
  }

  // The real program, as a player starts it, with the bot playing one game.
  // A loading screen that never hides lets the bot place nothing until it
  // gives up; the time-out only stops a program that hangs outright.
  void PlayThroughTheProgram(const Setting& s, Edition edition, const std::string& url, const Start& run, int index) {
    const fs::path dump = s.work / ("state-" + std::to_string(index) + ".json");
    const std::string command = std::string("timeout 120 '") + TARVIX_BINARY + "' --headless --seed 1 --data-dir '" +
                                s.data.string() + "' --edition " + (edition == Edition::Korvel ? "korvel" : "googleplay") +
                                " --main-url '" + url + "' --autoplay --games 1 --dump '" + dump.string() + "' 2>&1";
    const test::ProgramRun program = test::RunCommand(command);
    ASSERT_EQ(program.status, 0) << program.output;
    const std::size_t line = program.output.find("game 1: ");
    int score = 0, drops = 0, lines = 0;
    ASSERT_TRUE(line != std::string::npos && std::sscanf(program.output.c_str() + line, "game 1: score %d, drops %d, lines %d",
                                                         &score, &drops, &lines) == 3)
        << program.output;
    EXPECT_GT(drops, 0) << "no drop landed";
    EXPECT_GT(lines, 0) << "no line cleared";
    EXPECT_GT(score, 0) << "the clears scored nothing";
    const json state = test::ReadJsonFile(dump);
    ASSERT_TRUE(state.is_object()) << program.output;
    EXPECT_EQ(state.at("loader").at("canvasActive"), false) << "the loading screen still shows";
    EXPECT_EQ(state.at("gameControllers"), 1);
    EXPECT_EQ(state.at("gameRoots"), 1);
    if (!run.source.empty()) {
      EXPECT_EQ(state.at("module").at("source"), run.source);
    }
  }
};

TEST_P(LoaderPathTest, EveryRunEndsInOnePlayableGame) {
  const Row& row = GetParam();
  test::TempFolder temp;
  LoopbackRelease release(temp.Path() / "release");
  Setting setting{release, temp.Path() / "data", temp.Path()};
  for (std::size_t i = 0; i < row.runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1) + " of " + row.name);
    const Start& run = row.runs[i];
    if (!run.online) release.GoOffline();
    if (run.before) run.before(setting);
    if (HasFatalFailure()) return;
    app::HostOptions options;
    options.edition = row.edition == Edition::Korvel ? StorePlatform::KorvelStore : StorePlatform::GooglePlayStore;
    options.mainUrl = release.MainUrl();
    if (run.deadline > 0) options.contentDeadlineSeconds = run.deadline;
    if (row.via == Via::Program) {
      PlayThroughTheProgram(setting, row.edition, options.mainUrl, run, static_cast<int>(i));
    } else {
      PlayInProcess(setting, options, run);
    }
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, LoaderPathTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvix
