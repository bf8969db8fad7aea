// The headless runner end to end: start-up, bad input, and the back key and
// application pause on each screen.
#include "app/headless_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../program_run.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/folder_lock.h"
#include "scenario.h"

namespace tarvix {
namespace {

using test::json;
using test::RunResult;
using test::Scenario;

// Returns one integer per hand entry in slot order, so results for two names line up index by
// index. Each entry must be an object holding a number under that name, because at() and get()
// throw otherwise. A hand after a game over holds nulls, so callers pass a freshly dealt hand.
std::vector<int> Field(const json& hand, const char* name) {
  std::vector<int> values;
  for (const json& entry : hand) values.push_back(entry.at(name).get<int>());
  return values;
}

TEST(HeadlessStartUp, OpensOnTheHomeScreenWithAnEmptyBoardAndADealtHand) {
  Scenario scenario;
  scenario.seed = 7;
  scenario.runFor = 1.0;
  const RunResult run = scenario.Play("");
  // A refused run leaves run.state null, so this has to be an ASSERT: the lookups below need a
  // state to read.
  ASSERT_EQ(run.status, 0) << run.err;
  const json& s = run.state;

  EXPECT_EQ(test::BoardOf(s), test::kEmptyBoard);
  EXPECT_EQ(s["points"], 10);
  EXPECT_EQ(s["score"], 0);
  EXPECT_EQ(s["blocksCount"], 3);
  EXPECT_EQ(s["blocksSpawned"], true);
  EXPECT_EQ(s["screens"], (json{{"home", true}, {"tutorial", false}, {"pause", false}, {"gameOver", false}}));
  EXPECT_EQ(s["combo"], false);
  EXPECT_EQ(s["timeScale"], 1.0);
  EXPECT_EQ(s["numOfDeaths"], 0);
  EXPECT_TRUE(s["markers"].empty());

  const json& hand = s["hand"];
  // The size and object checks are ASSERTs because the field lookups, and Field after the loop,
  // rely on three real entries.
  ASSERT_EQ(hand.size(), 3u);
  for (const json& entry : hand) {
    ASSERT_TRUE(entry.is_object());
    EXPECT_GE(entry["variant"], 0);
    EXPECT_LT(entry["variant"], 15);
    EXPECT_GE(entry["colour"], 0);
    EXPECT_LT(entry["colour"], 5);
    EXPECT_EQ(entry["placed"], false);
    EXPECT_EQ(entry["draggable"], false);
    // 0.55 is the size of a block resting in its slot. Picking it up grows it to 1.0 and makes it
    // draggable, as the play tests show, so these values also prove that nothing has been picked
    // up.
    EXPECT_EQ(entry["holderScale"], 0.55);
    EXPECT_FALSE(entry["units"].empty());
  }
  const std::vector<int> variants = Field(hand, "variant"), colours = Field(hand, "colour");
  // A set drops repeats, so a size of 3 means three different values. Variants 4, 4 and 9, for
  // example, would leave a set of 2 and fail.
  EXPECT_EQ(std::set<int>(variants.begin(), variants.end()).size(), 3u) << hand;
  EXPECT_EQ(std::set<int>(colours.begin(), colours.end()).size(), 3u) << hand;

  // The local values document's version is kept in the preference store.
  ASSERT_TRUE(run.preferences.is_object());
  EXPECT_EQ(run.preferences["ints"]["TarvixGameValuesVersion"], 1) << run.preferences;
}

TEST(HeadlessStartUp, TheSeedDecidesTheHandAndNoHandRepeatsATemplateOrAColour) {
  std::set<std::vector<int>> hands;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Scenario scenario;
    scenario.seed = seed;
    const json hand = scenario.Hand();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << hand);
    ASSERT_EQ(hand.size(), 3u);
    const std::vector<int> variants = Field(hand, "variant"), colours = Field(hand, "colour");
    EXPECT_EQ(std::set<int>(variants.begin(), variants.end()).size(), 3u);
    EXPECT_EQ(std::set<int>(colours.begin(), colours.end()).size(), 3u);
    // The key is six numbers, three variants followed by three colours. Two hands with the same
    // shapes in other colours, or in another slot order, therefore count as different hands.
    std::vector<int> key = variants;
    key.insert(key.end(), colours.begin(), colours.end());
    hands.insert(key);
    // One seed is enough to check repeatability. The second Hand() call uses the same Scenario, so
    // the check also fails if the first call changes something that the deal depends on.
    if (seed == 7) {
      EXPECT_EQ(scenario.Hand(), hand) << "the same seed deals the same hand";
    }
  }
  // Two seeds may happen to deal the same hand, so up to five repeats among the 20 seeds are
  // tolerated. A runner that ignored the seed would leave a single key in the set.
  EXPECT_GE(hands.size(), 15u) << "different seeds deal different hands";
}

// Bad input is reported as FILE:LINE with exit status 2 before anything runs:
// not even the dumps of earlier, valid lines are written.
TEST(HeadlessBadInput, IsReportedWithFileAndLineAndNothingRuns) {
  struct Case {
    const char* name;
    std::string script;
    int line;
  };
  // Each script has a valid "dump early" line ahead of the bad one. If the runner executed lines
  // while still reading the script, that dump would exist and the test would fail. A new case
  // needs the same line, since the loop looks up "early" for all of them.
  const Case cases[] = {
      {"unknown command", "0.1 dump early\n0.2 click playButton\n0.5 jump 1 2\n", 3},
      {"bad number", "0.1 dump early\n\n0.5 down 1,5 2\n", 3},
      {"bad time", "0.1 dump early\nsoon down 1 2\n", 2},
      {"click of an unknown field", "# set-up\n0.1 dump early\n0.3 click scoreText\n", 3},
      {"wrong number of arguments", "0.1 dump early\n0.4 drag 0 3\n", 2},
      {"drag of a slot that does not exist", "0.1 dump early\n0.4 drag 3 1 1\n", 2},
      {"fill off the board", "0.1 dump early\n0.2 fill 8 8 3 1\n", 2},
      {"dump into a folder that does not exist", "0.1 dump early\n0.5 dump missing/late\n", 2},
      // Numbers far out of range, which once wrapped or overflowed on the way to the board.
      {"fill wider than an int", "0.1 dump early\n1 fill 2147483647 0 1 1\n", 2},
      {"fill taller than an int", "0.1 dump early\n1 fill 0 2147483647 1 1\n", 2},
      {"fill past the double range of an int", "0.1 dump early\n0 fill 0 0 101e300 80\n", 2},
      {"fill with a negative size", "0.1 dump early\n0 fill 5 5 -2147483648 1\n", 2},
      {"drag to a huge cell", "0.1 dump early\n0.4 drag 0 1e300 1\n", 2},
      {"drag to a fractional cell", "0.1 dump early\n0.4 drag 0 1.5 1\n", 2},
      {"pointer far off the screen", "0.1 dump early\n0.4 down 3 -1e300\n", 2},
      {"a time that never comes", "0.1 dump early\n1e300 click playButton\n", 2},
      {"a time past the longest run", "0.1 dump early\n100000.5 click playButton\n", 2},
      {"a time that is not a number", "0.1 dump early\nnan click playButton\n", 2},
      {"an infinite coordinate", "0.1 dump early\n0.2 move inf 1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Scenario{}.Play(c.script);
    EXPECT_EQ(run.status, 2);
    // The colon and space after the number make the match exact: ":2: " is not found in ":20: ".
    EXPECT_NE(run.err.find(run.scriptPath + ":" + std::to_string(c.line) + ": "), std::string::npos) << run.err;
    EXPECT_TRUE(run.state.is_null()) << "no final state is written";
    EXPECT_TRUE(run.dumps.at("early").is_null()) << "no line runs";
    // A game that starts saves its values version to the preferences, as the start-up test checks,
    // so a missing preference file shows that the start was never reached.
    EXPECT_TRUE(run.preferences.is_null()) << "the game does not start";
  }
}

TEST(HeadlessBadInput, AMissingScriptFileIsNamedAndNothingRuns) {
  Scenario scenario;
  scenario.scriptExists = false;
  // With a run time set, a runner that took the missing file for an empty script would play one
  // second and exit with 0, which the status check would catch.
  scenario.runFor = 1.0;
  const RunResult run = scenario.Play("");
  EXPECT_EQ(run.status, 2);
  // There is no line to point at, so just the path is expected in the message.
  EXPECT_NE(run.err.find(run.scriptPath), std::string::npos) << run.err;
  EXPECT_TRUE(run.state.is_null());
  EXPECT_TRUE(run.preferences.is_null());
}

// Calls RunHeadless directly instead of going through Scenario, because the script path itself has
// to be a folder. On Linux, opening a folder for reading can succeed and fail only at the read, so
// a plain check that the file opened could take it for an empty script.
TEST(HeadlessBadInput, AFolderGivenAsTheScriptIsRefused) {
  test::TempFolder folder;
  app::RunnerOptions options;
  // The data folder is named but not created here, so its absence at the end shows that the runner
  // did not get as far as using it.
  options.host.dataDir = (folder.Path() / "data").string();
  options.scriptFile = folder.Path().string();
  std::ostringstream out, err;
  EXPECT_EQ(app::RunHeadless(options, out, err), 2);
  EXPECT_NE(err.str().find(folder.Path().string() + ": is a folder"), std::string::npos) << err.str();
  EXPECT_FALSE(test::fs::exists(folder.Path() / "data")) << "the game does not start";
}

TEST(HeadlessBadInput, ARunawayWordIsCutInTheMessage) {
  const std::string word(10'000'000, 'x');
  const RunResult run = Scenario{}.Play("0.5 " + word + " 1 2\n");
  EXPECT_EQ(run.status, 2);
  // Just the start of the quoted word is matched, leaving the place of the cut open. The failure
  // text is cut as well, or a broken runner would print ten million characters into the test log.
  EXPECT_NE(run.err.find(run.scriptPath + ":1: unknown command \"xxxx"), std::string::npos) << run.err.substr(0, 300);
  EXPECT_LT(run.err.size(), 500u);
}

TEST(HeadlessBadInput, RunForMustBeAFiniteNumberOfSecondsWithinTheCap) {
  // NaN compares false with everything, so a test such as "below 0 or above the cap" would let it
  // through. 100000.5 lies just past the cap of 100000 and would pass if the value were cut to a
  // whole number before the comparison.
  for (double runFor : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 100000.5}) {
    SCOPED_TRACE(runFor);
    Scenario scenario;
    scenario.runFor = runFor;
    const RunResult run = scenario.Play("");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--run-for"), std::string::npos) << run.err;
    EXPECT_TRUE(run.preferences.is_null()) << "the game does not start";
  }
}

// ---- The program itself: options and the data folder ----

using test::ProgramRun;

ProgramRun Program(const std::string& arguments) {
  // The shell splits this string into arguments and nothing is quoted, so paths passed in must
  // hold no spaces or shell characters. 2>&1 merges the error stream into the output, which is why
  // the tests below search a single text for messages of either kind.
  return test::RunCommand(std::string(TARVIX_BINARY) + " " + arguments + " 2>&1");
}

TEST(HeadlessProgram, BadOptionsSayWhatTheyAcceptInAFewWords) {
  test::TempFolder folder;
  const std::string base = "--headless --data-dir " + (folder.Path() / "data").string() + " ";
  // The second field is a fragment to be found in the output, not the whole message. The seed
  // limit 18446744073709551615 is the largest 64-bit unsigned value: a parser that wraps would
  // turn one more into 0 and -1 into that maximum, so both must be refused.
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"--run-for nan", "--run-for: expected seconds from 0 to 100000"},
      {"--run-for inf", "--run-for: expected seconds from 0 to 100000"},
      {"--run-for 1e300", "--run-for: expected seconds from 0 to 100000"},
      {"--run-for -1", "--run-for: expected seconds from 0 to 100000"},
      {"--run-for 100001", "--run-for: expected seconds from 0 to 100000"},
      {"--seed -1", "--seed: expected a whole number from 0 to 18446744073709551615"},
      {"--seed 18446744073709551616", "--seed: expected a whole number from 0 to 18446744073709551615"},
      {"--seed 1.5", "--seed: expected a whole number"},
      {"--autoplay --games 0", "--games: expected a whole number from 1 to 1000000"},
      {"--autoplay --games 1e9", "--games: expected a whole number from 1 to 1000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Program(base + c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_LT(run.output.size(), 200u) << run.output;
  }
  // The word is far shorter than the ten million characters of the in-process test because it has
  // to fit on a command line. Linux caps a single argument at 128 KiB, and a shell receives the
  // whole command as one argument.
  const ProgramRun longWord = Program(base + "--platform " + std::string(100'000, 'y'));
  EXPECT_EQ(longWord.status, 2);
  EXPECT_LT(longWord.output.size(), 400u) << longWord.output.substr(0, 400);
}

// Where a run without --data-dir keeps its data (the README's example runs
// show it is so).
TEST(HeadlessProgram, TheHelpSaysWhereARunWithoutADataFolderKeepsItsData) {
  const ProgramRun help = Program("--help");
  EXPECT_EQ(help.status, 0);
  std::string words;  // whatever the help's line breaks
  std::istringstream in(help.output);
  // Reading word by word turns any run of spaces and line breaks into a single space, so the
  // sentence is found wherever the help text wraps or indents.
  for (std::string word; in >> word;) words += word + " ";
  const std::string says = "a --headless or --screenshot run without it plays in a fresh temporary folder, deleted at exit";
  EXPECT_NE(words.find(says), std::string::npos) << help.output;
}

TEST(HeadlessProgram, ASecondGameOnTheSameDataFolderStopsOrPlaysWithoutSaving) {
  test::TempFolder folder;
  const test::fs::path data = folder.Path() / "data";
  test::WriteTextFile(data / "preferences.json", R"({"ints": {"TarvixBestScore": 120}})");
  // The file was written on the line above, so the result can be dereferenced without a check. The
  // raw text is kept because the later comparison must notice any rewrite, even one that leaves
  // the values alone.
  const std::string before = *platform::ReadWholeFile(data / "preferences.json");
  {
    // The game already running, as far as the lock is concerned.
    std::unique_ptr<platform::FolderLock> running;
    // The lock lasts as long as this object, so both runs inside the block find the folder taken,
    // and the closing brace frees it for the run after the block.
    std::string error;
    ASSERT_EQ(platform::FolderLock::Take(data, running, error), platform::FolderLock::Outcome::Taken) << error;

    const ProgramRun second = Program("--headless --seed 1 --run-for 0.5 --data-dir " + data.string());
    // A folder in use ends with status 1, distinct from the 2 given for bad options and bad
    // scripts.
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.output.find(data.string() + " is in use by another running game"), std::string::npos)
        << second.output;
    EXPECT_EQ(std::count(second.output.begin(), second.output.end(), '\n'), 1) << second.output;

    const test::fs::path dump = folder.Path() / "state.json";
    const ProgramRun unsaved = Program("--headless --seed 1 --run-for 0.5 --no-save --data-dir " + data.string() +
                                       " --dump " + dump.string());
    EXPECT_EQ(unsaved.status, 0) << unsaved.output;
    EXPECT_EQ(test::ReadJsonFile(dump).at("screens").at("home"), true) << "the game ran";
    EXPECT_EQ(platform::ReadWholeFile(data / "preferences.json"), before) << "and wrote nothing";
  }
  const ProgramRun alone = Program("--headless --seed 1 --run-for 0.5 --data-dir " + data.string());
  EXPECT_EQ(alone.status, 0) << alone.output;
  const test::json saved = test::ReadJsonFile(data / "preferences.json");
  // The old score next to the newly written version shows that the game loaded the existing file
  // and added to it, rather than starting from an empty store.
  EXPECT_EQ(saved["ints"]["TarvixBestScore"], 120);
  EXPECT_EQ(saved["ints"]["TarvixGameValuesVersion"], 1) << "once the folder is free, the game saves";
}

TEST(HeadlessProgram, TheBotWatchesEachRewardedVideoAndLeavesThePlayersSavedGameAlone) {
  test::TempFolder folder;
  const test::fs::path data = folder.Path() / "data";
  // Whatever the player's saved game holds, the bot neither continues, replaces nor sets it aside.
  const test::fs::path saved = data / "TarvixData" / "TarvixSavedGame.json";
  // The text is not JSON, so the test also covers a saved game that could not be loaded. The
  // damaged-preferences test shows such a file being moved aside, which must not happen to this
  // one.
  test::WriteTextFile(saved, "the player's game");
  // The third game over shows a video; the bot closes it and plays on.
  const ProgramRun run = Program("--headless --autoplay --games 4 --seed 1 --data-dir " + data.string());
  EXPECT_EQ(run.status, 0) << run.output;
  // Reaching game 4 proves that the bot got past the video after game 3. With three games the run
  // could end without showing that play goes on.
  EXPECT_NE(run.output.find("game 4: score"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("without finishing"), std::string::npos) << run.output;
  EXPECT_EQ(platform::ReadWholeFile(saved), "the player's game");
}

TEST(HeadlessProgram, DumpsReplaceOnlyRegularFiles) {
  test::TempFolder folder;
  const test::fs::path real = folder.Path() / "real.json";
  test::WriteTextFile(real, "kept");
  test::fs::create_symlink(real, folder.Path() / "link.json");
  const ProgramRun run = Program("--headless --seed 1 --run-for 0.1 --data-dir " + (folder.Path() / "data").string() +
                                 " --dump " + (folder.Path() / "link.json").string());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("is a symbolic link, not a regular file"), std::string::npos) << run.output;
  // This check and the next catch different mistakes. Renaming a finished dump over the link would
  // leave real.json alone but destroy the link, while writing through the link would keep it and
  // overwrite real.json.
  EXPECT_TRUE(test::fs::is_symlink(folder.Path() / "link.json"));
  EXPECT_EQ(platform::ReadWholeFile(real), "kept");
  EXPECT_FALSE(test::fs::exists(folder.Path() / "data" / "preferences.json")) << "refused before the game starts";
}

// ---- Saved data that is damaged or cannot be saved ----

TEST(HeadlessSavedData, ADamagedPreferenceFileIsKeptAsideAndNamedInTheLog) {
  Scenario scenario;
  scenario.runFor = 0.5;
  // The text opens two braces and closes one, like a file cut short while being written.
  scenario.dataFiles["preferences.json"] = R"({"ints": {"TarvixBestScore": 120)";
  const RunResult run = scenario.Play("");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> errors;
  for (const test::json& line : run.state.at("log")) {
    if (line.at("level") == "error") errors.push_back(line.at("text"));
  }
  // Exactly one error is expected, so the damage is reported once and nothing else goes wrong. It
  // is an ASSERT because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u) << run.state.at("log");
  EXPECT_NE(errors[0].find("preferences.json: is damaged"), std::string::npos) << errors[0];
  // The match stops at "bad-", so the test does not depend on how the rest of the name is formed.
  EXPECT_NE(errors[0].find("preferences.json.bad-"), std::string::npos) << errors[0];
  EXPECT_EQ(run.preferences["ints"]["TarvixGameValuesVersion"], 1) << "a fresh store was saved";
  EXPECT_EQ(run.state.at("logDropped"), 0);
}

// ---- The back key and application pause on each screen ----

TEST(HeadlessScreens, BackKeyAndApplicationPauseActOnlyWhereTheyShould) {
  using platform::RuntimePlatform;
  enum class Screen { Home, Play, GameOver };
  enum class Outcome { Quit, Paused, Nothing };
  struct Case {
    const char* name;
    RuntimePlatform platform;
    Screen screen;
    const char* trigger;  // script command at 3.0 s, after the game over of test::GameOverScript
    // Nothing means that the screen stays as it was and the run goes on to its end. A lone resume
    // in play expects Paused too, although no pause came before it.
    Outcome outcome;
  };
  const Case cases[] = {
      {"android back on home", RuntimePlatform::Android, Screen::Home, "back", Outcome::Quit},
      {"android back on game over", RuntimePlatform::Android, Screen::GameOver, "back", Outcome::Quit},
      {"android back in play", RuntimePlatform::Android, Screen::Play, "back", Outcome::Paused},
      {"desktop back on home", RuntimePlatform::Desktop, Screen::Home, "back", Outcome::Nothing},
      {"desktop back in play", RuntimePlatform::Desktop, Screen::Play, "back", Outcome::Nothing},
      {"desktop back on game over", RuntimePlatform::Desktop, Screen::GameOver, "back", Outcome::Nothing},
      {"pause in play", RuntimePlatform::Desktop, Screen::Play, "pause", Outcome::Paused},
      {"resume in play", RuntimePlatform::Desktop, Screen::Play, "resume", Outcome::Paused},
      {"pause on home", RuntimePlatform::Desktop, Screen::Home, "pause", Outcome::Nothing},
      {"android pause on home", RuntimePlatform::Android, Screen::Home, "pause", Outcome::Nothing},
      {"pause on game over", RuntimePlatform::Desktop, Screen::GameOver, "pause", Outcome::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    // GameOverScript is written for the hand this seed deals. Its game over falls between 2.45 s
    // and 2.55 s, as the play tests show, so the trigger at 3 s arrives when that screen is
    // already up.
    scenario.seed = test::kSeedWithSingleUnit;
    scenario.platform = c.platform;
    scenario.runFor = 4.0;
    std::string script;
    if (c.screen == Screen::Play) script = "0.1 click playButton\n";
    if (c.screen == Screen::GameOver) script = test::GameOverScript();
    // For the home screen the script is still empty here, so the trigger is its sole line, for
    // example "3 back".
    script += "3 " + std::string(c.trigger) + "\n";
    const RunResult run = scenario.Play(script);
    ASSERT_EQ(run.status, 0) << run.err;
    const json& s = run.state;
    ASSERT_EQ(s["screens"]["gameOver"], c.screen == Screen::GameOver) << "set-up";

    const bool quit = c.outcome == Outcome::Quit;
    EXPECT_EQ(test::LogTimes(s, "Game Quit").size(), quit ? 1u : 0u);
    // Compares two truth values, so the test fails both when a quit is not announced and when one
    // is announced without having happened.
    EXPECT_EQ(run.out.find("quit") != std::string::npos, quit) << run.out;
    if (quit) {
      // The tolerance of 0.02 s is a little more than one frame of 1/60 s, about 0.0167 s, so the
      // quit may take effect one frame after the trigger.
      EXPECT_NEAR(s["time"].get<double>(), 3.0, 0.02) << "the runner ends with the quit";
    } else {
      // The paused cases come through here as well: the reported time runs on to the 4 s limit
      // even though timeScale is 0, so it is not slowed by the game's own time scale.
      EXPECT_GT(s["time"].get<double>(), 3.9);
    }
    const bool paused = c.outcome == Outcome::Paused;
    EXPECT_EQ(s["screens"]["pause"], paused);
    EXPECT_EQ(s["timeScale"], paused ? 0.0 : 1.0);
    // Pausing and quitting must not switch screens: home is showing at the end exactly when the
    // case began there, including after a quit from home.
    EXPECT_EQ(s["screens"]["home"], c.screen == Screen::Home);
  }
}

}  // namespace
}  // namespace tarvix
