// The records as a player meets them, through the headless program: every game
// leaves a replay that plays back to the same board and score, a file that is
// damaged or of another version is refused, the statistics count the games
// played, the daily game deals the day's hands and the hint's ghost shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/headless_runner.h"
#include "controller/game_record/replay.h"
#include "controller/game_record/replay_store.h"
#include "../../app/scenario.h"

namespace tarvix::record {
namespace {

using test::json;
using test::TempFolder;
namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  json state;
};

// One run of the program in `data`, with a script and the options a case sets.
Outcome Play(const fs::path& data, const std::string& script, std::uint64_t seed = 7, int botGames = 0,
         const std::string& date = "") {
  TempFolder scratch;
  app::RunnerOptions options;
  options.host.seed = seed;
  options.host.dataDir = data.string();
  if (!date.empty()) options.host.records.date = ParseDate(date);
  options.autoplayGames = botGames;
  if (!script.empty()) {
    options.scriptFile = (scratch.Path() / "script.txt").string();
    test::WriteTextFile(options.scriptFile, script);
  }
  options.dumpFile = (scratch.Path() / "end.json").string();
  std::ostringstream out, err;
  Outcome run;
  run.status = app::RunHeadless(options, out, err);
  run.out = out.str();
  run.err = err.str();
  run.state = test::ReadJsonFile(options.dumpFile);
  return run;
}

Outcome Replayed(const fs::path& file) {
  TempFolder scratch;
  app::RunnerOptions options;
  options.replayFile = file.string();
  options.dumpFile = (scratch.Path() / "replayed.json").string();
  std::ostringstream out, err;
  Outcome run;
  run.status = app::RunHeadless(options, out, err);
  run.out = out.str();
  run.err = err.str();
  run.state = test::ReadJsonFile(options.dumpFile);
  return run;
}

fs::path Newest(const fs::path& data) {
  const std::vector<StoredReplay> all = ReplayStore(data / "replays").List();
  return all.empty() ? fs::path() : all.front().file;
}

const std::string kDrops = "1.5 drag 0 2 2\n3 drag 1 5 5\n5 drag 2 7 1\n";

TEST(ReplayRoundTrip, EveryKindOfGamePlaysBackToTheSameBoardAndScore) {
  struct Case {
    const char* name;
    std::uint64_t seed;
    std::string before;  // a first run in the same folder (leaves a saved game)
    std::string script;
    int botGames = 0;
  };
  const std::vector<Case> cases = {
      {"scripted play", 3, "", "0.5 click playButton\n" + kDrops},
      {"another seed with a hint", 11, "", "0.5 click playButton\n1 click hintButton\n" + kDrops},
      {"the bot to its game over", 5, "", "", 1},
      // The pause button pressed where it shows (its middle, in world units), then Resume.
      {"a finger on the pause button", 3, "",
       "0.5 click playButton\n1.5 drag 0 2 2\n3 down 9.19 11.55\n3.1 up 9.19 11.55\n3.5 click resumeButton\n"
       "4 drag 2 7 1\n"},
      {"a pause in the middle", 3, "",
       "0.5 click playButton\n1.5 drag 0 2 2\n2.5 pause\n2.8 resume\n3.2 click resumeButton\n4 drag 1 5 5\n"},
      {"a resumed saved game", 4, "0.5 click playButton\n1.5 drag 0 3 3\n3 click pauseButton\n3.5 click homeFromPauseButton\n",
       "0.5 click playButton\n1.5 drag 1 6 6\n3 drag 2 1 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (!c.before.empty()) {
      ASSERT_EQ(Play(folder.Path(), c.before, c.seed).status, 0);
    }
    const Outcome original = Play(folder.Path(), c.script, c.seed, c.botGames);
    ASSERT_EQ(original.status, 0) << original.err;
    const fs::path replay = Newest(folder.Path());
    ASSERT_FALSE(replay.empty()) << "no replay was kept";
    const Outcome again = Replayed(replay);
    EXPECT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(again.state.is_object());
    EXPECT_EQ(again.state["board"], original.state["board"]);
    EXPECT_EQ(again.state["score"], original.state["score"]);
    EXPECT_EQ(again.state["screens"]["gameOver"], original.state["screens"]["gameOver"]);
  }
}

TEST(ReplayRoundTrip, ADamagedFileOrOneOfAnotherVersionIsRefusedNotPlayed) {
  TempFolder folder;
  ASSERT_EQ(Play(folder.Path(), "0.5 click playButton\n" + kDrops, 3).status, 0);
  std::string error;
  const std::string bytes = *ReplayStore::Read(Newest(folder.Path()), error);
  std::string damaged = bytes;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);
  std::string reason;
  Replay other = *DecodeReplay(bytes, TARVIX_VERSION, reason);
  other.header.gameVersion = "0.0.1";
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a flipped bit", damaged, "damaged"},
      {"cut short", bytes.substr(0, bytes.size() - 7), ""},
      {"another game version", EncodeReplay(other), "0.0.1"},
      {"not a replay", "{\"score\": 10}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.Path() / "bad.replay";
    test::WriteTextFile(file, c.bytes);
    const Outcome run = Replayed(file);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("it is not played"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.state.is_null()) << "nothing was played";
  }
  EXPECT_EQ(Replayed(folder.Path() / "missing.replay").status, 2);
}

TEST(RecordsPlay, TheStatisticsOfThreeGamesAreTheGamesOwnFigures) {
  TempFolder folder;
  const Outcome run = Play(folder.Path(), "", 5, 3);
  ASSERT_EQ(run.status, 0) << run.err;
  // The bot prints each game: "game N: score S, drops D, lines L".
  std::vector<int> scores;
  int lines = 0;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) {
    int n = 0, score = 0, drops = 0, cleared = 0;
    if (std::sscanf(line.c_str(), "game %d: score %d, drops %d, lines %d", &n, &score, &drops, &cleared) == 4) {
      scores.push_back(score);
      lines += cleared;
    }
  }
  ASSERT_EQ(scores.size(), 3u);
  const json& stats = run.state["stats"];
  EXPECT_EQ(stats["gamesPlayed"], 3);
  EXPECT_EQ(stats["bestScore"], *std::max_element(scores.begin(), scores.end()));
  EXPECT_DOUBLE_EQ(stats["meanScore"].get<double>(), (scores[0] + scores[1] + scores[2]) / 3.0);
  EXPECT_EQ(stats["linesCleared"], lines);
  int counted = 0;
  for (const json& bin : stats["histogram"]) counted += bin["count"].get<int>();
  EXPECT_EQ(counted, 3);
  // Kept: a later run reads the same figures; every game left its replay, the best one marked.
  const Outcome later = Play(folder.Path(), "0.2 move 0 0\n");
  EXPECT_EQ(later.state["stats"], stats);
  const std::vector<StoredReplay> kept = ReplayStore(folder.Path() / "replays").List();
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(later.state["replays"]["best"].size(), 1u);
}

TEST(RecordsPlay, ADamagedStatisticsFileIsSetAsideAndTheFiguresStartAfresh) {
  TempFolder folder;
  const std::string garbage = "{\"version\": 1, \"gamesPlayed\": \"many\"";
  test::WriteTextFile(folder.Path() / "TarvixStatistics.json", garbage);
  const Outcome run = Play(folder.Path(), "", 5, 1);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.state["stats"]["gamesPlayed"], 1);
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    if (entry.path().filename().string().starts_with("TarvixStatistics.json.bad-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  bool logged = false;
  for (const json& line : run.state["log"]) {
    logged = logged || (line["level"] == "error" && line["text"].get<std::string>().find("kept as") != std::string::npos);
  }
  EXPECT_TRUE(logged);
}

TEST(RecordsPlay, TheDailyGameDealsTheDaysHandsToEveryPlayer) {
  auto dailyHand = [](const std::string& date, std::uint64_t seed) {
    TempFolder folder;
    const Outcome run = Play(folder.Path(), "0.3 click dailyButton\n0.5 move 0 0\n", seed, 0, date);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.state["daily"]["playing"], true) << run.err;
    EXPECT_EQ(run.state["screens"]["home"], false);
    json variants = json::array();
    for (const json& block : run.state["hand"]) variants.push_back({block["variant"], block["colour"]});
    return variants;
  };
  const json first = dailyHand("2027-01-02", 1);
  EXPECT_EQ(dailyHand("2027-01-02", 99), first) << "the program's own seed plays no part";
  // Hands of three from fifteen shapes and five colours: a few dates apart, some deal differs.
  bool differs = false;
  for (const char* other : {"2027-01-03", "2027-01-04", "2027-01-05"}) differs = differs || dailyHand(other, 1) != first;
  EXPECT_TRUE(differs);
}

// A daily game that ends: every cell filled but one a row and a column (the
// diagonal) and the first block's landing place, so that its drop clears
// nothing and the other two fit nowhere. Nullopt when the day's other blocks
// include a single cell, which would still fit.
std::optional<std::string> DailyGameOver(const std::string& date, int& x, int& y) {
  TempFolder folder;
  const json hand = Play(folder.Path(), "0.3 click dailyButton\n0.5 move 0 0\n", 1, 0, date).state["hand"];
  if (hand.size() != 3 || hand[1]["units"].size() == 1 || hand[2]["units"].size() == 1) return std::nullopt;
  for (x = 0; x < 10; ++x) {
    for (y = 0; y < 10; ++y) {
      test::Cells keep;
      for (int i = 0; i < 10; ++i) keep.insert({i, i});
      bool fits = true;
      for (const json& unit : hand[0]["units"]) {
        const int cx = x + unit[0].get<int>(), cy = y + unit[1].get<int>();
        fits = fits && cx >= 0 && cx < 10 && cy >= 0 && cy < 10 && cx != cy;
        keep.insert({cx, cy});
      }
      if (!fits) continue;
      return "0.3 click dailyButton\n" + test::FillCells(0.5, test::AllCellsExcept(keep)) + "1 drag 0 " +
             std::to_string(x) + " " + std::to_string(y) + "\n";
    }
  }
  return std::nullopt;
}

TEST(RecordsPlay, TheDailyGameLeavesASavedGameForContinueAndKeepsTheDaysBest) {
  std::string date, over;
  int x = 0, y = 0;
  for (const char* day : {"2027-01-02", "2027-01-03", "2027-01-04", "2027-01-05", "2027-01-06"}) {
    if (std::optional<std::string> script = DailyGameOver(day, x, y)) {
      date = day;
      over = *script;
      break;
    }
  }
  ASSERT_FALSE(date.empty()) << "no day in the list deals a hand that can end the game";
  TempFolder folder;
  const std::string leave = "3 click pauseButton\n3.5 click homeFromPauseButton\n4 move 0 0\n";
  ASSERT_EQ(Play(folder.Path(), "0.5 click playButton\n1.5 drag 0 3 3\n" + leave, 4).status, 0);
  const fs::path saved = folder.Path() / "TarvixData" / "TarvixSavedGame.json";
  std::string error;
  const std::optional<std::string> before = ReplayStore::Read(saved, error);
  ASSERT_TRUE(before) << error;
  const Outcome daily = Play(folder.Path(), over + "3 click homeButton\n3.5 move 0 0\n", 4, 0, date);
  ASSERT_EQ(daily.status, 0) << daily.err;
  EXPECT_EQ(daily.state["screens"]["home"], true);
  EXPECT_EQ(daily.state["stats"]["gamesPlayed"], 1) << "the daily game ended";
  EXPECT_EQ(daily.state["daily"]["best"], daily.state["stats"]["bestScore"]);
  EXPECT_EQ(ReplayStore::Read(saved, error), before) << "the saved game is as it was left";
  EXPECT_EQ(daily.state["savedGame"]["exists"], true);

  // The same day with a hint: the panel says so, the game counts, the day's best does not take it.
  TempFolder hinted;
  const Outcome helped =
      Play(hinted.Path(), "0.8 click hintButton\n" + over + "2.9 click watchReplayButton\n3 move 0 0\n", 4, 0, date);
  ASSERT_EQ(helped.status, 0) << helped.err;
  EXPECT_EQ(helped.state["screens"]["gameOver"], true);
  const json& texts = helped.state["gameOverTexts"];
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Hints used: 1"), texts.end()) << texts;
  EXPECT_EQ(helped.state["stats"]["gamesPlayed"], 1);
  EXPECT_TRUE(helped.state["daily"]["best"].is_null());
  // "Watch replay" asks for the replay of the game just ended.
  EXPECT_EQ(helped.state["replays"]["watch"], helped.state["replays"]["last"]);
  EXPECT_TRUE(helped.state["replays"]["last"].is_string());
}

TEST(RecordsPlay, TheDaysBestIsKeptForItsDate) {
  TempFolder folder;
  // The bot plays the day's game from the home screen's Daily button.
  const Outcome daily = Play(folder.Path(), "0.01 click dailyButton\n", 1, 1, "2027-01-02");
  ASSERT_EQ(daily.status, 0) << daily.err;
  int score = -1;
  ASSERT_EQ(std::sscanf(daily.out.c_str(), "game 1: score %d", &score), 1) << daily.out;
  EXPECT_EQ(daily.state["daily"]["best"], score);
  // Another day has its own best; the first day's is still there.
  const Outcome next = Play(folder.Path(), "0.2 move 0 0\n", 1, 0, "2027-01-03");
  EXPECT_TRUE(next.state["daily"]["best"].is_null());
  EXPECT_EQ(Play(folder.Path(), "0.2 move 0 0\n", 1, 0, "2027-01-02").state["daily"]["best"], score);
}

TEST(RecordsPlay, TheHintShowsTheBotsPlacementWhichLandsWhenPlayed) {
  TempFolder folder;
  const Outcome shown = Play(folder.Path(), "0.5 click playButton\n1 click hintButton\n1.2 move 0 0\n", 3);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const json& hint = shown.state["hint"];
  ASSERT_TRUE(hint.is_object()) << shown.err;
  EXPECT_EQ(shown.state["hintsUsed"], 1);
  // Played where it says, the block lands: every unit's cell is taken.
  const int slot = hint["slot"], x = hint["cell"][0], y = hint["cell"][1];
  const json hand = shown.state["hand"][slot]["units"];
  const Outcome played = Play(folder.Path(),
                          "0.5 click playButton\n1.5 drag " + std::to_string(slot) + " " + std::to_string(x) + " " +
                              std::to_string(y) + "\n",
                          3);
  for (const json& unit : hand) {
    EXPECT_TRUE(test::IsOccupied(played.state, x + unit[0].get<int>(), y + unit[1].get<int>())) << unit;
  }
  // A few seconds on, the ghost has gone; the hint still counts.
  const Outcome later = Play(folder.Path(), "0.5 click playButton\n1 click hintButton\n4.5 move 0 0\n", 3);
  EXPECT_TRUE(later.state["hint"].is_null());
  EXPECT_EQ(later.state["hintsUsed"], 1);
}

}  // namespace
}  // namespace tarvix::record
