// The statistics: figures after a few games, the daily best, and the file in
// the data folder, which a damaged copy never silently replaces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "controller/game_record/statistics.h"
#include "controller/game_record/statistics_store.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The store tests work in a fresh folder, with the statistics file one level down in a directory
// that does not exist at first, as on a first launch. Figures are followed from Statistics::Add in
// memory, through WriteStatistics and ReadStatistics as text, to StatisticsStore on disk, where
// Load comes before Record. A restart is a second store opened on the same path. What a damaged
// file leads to is read from Problems and from the copies beside it.
struct StatisticsStoreTest : ::testing::Test {
  fs::path folder;
  fs::path file;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvix-stats-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = folder / "TarvixData" / "TarvixStatistics.json";
  }
  void TearDown() override { fs::remove_all(folder); }

  // Matches by prefix because the rest of a copy's name varies. The directory must exist by now,
  // or the iterator throws.
  std::vector<fs::path> SetAsideCopies() const {
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().rfind("TarvixStatistics.json.bad-", 0) == 0) copies.push_back(e.path());
    }
    return copies;
  }
};

// The fields are score, lines cleared, seconds played, hints used and the day of a daily game,
// empty for any other game.
const std::vector<GameFigures> kThreeGames = {
    {120, 9, 95, 0, ""},
    {1480, 61, 610, 0, "2026-12-25"},
    {40, 3, 31, 2, "2026-12-26"},  // played with hints
};

TEST_F(StatisticsStoreTest, ThreeGamesGiveTheirOwnFiguresAfterARestart) {
  {
    StatisticsStore store(file);
    store.Load();
    EXPECT_EQ(store.Figures().gamesPlayed, 0) << "a first run starts empty";
    std::vector<bool> bests;
    for (const GameFigures& g : kThreeGames) bests.push_back(store.Record(g));
    // Record returns whether the game set a new best: 120 beats the initial 0, 1480 beats 120, and
    // 40 beats neither.
    EXPECT_EQ(bests, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(store.Problems().empty());
  }
  StatisticsStore again(file);
  again.Load();
  const Statistics& s = again.Figures();
  EXPECT_EQ(s.gamesPlayed, 3);
  EXPECT_EQ(s.bestScore, 1480);
  // 1640 / 3, about 546.67: the game with hints counts here and in the other totals, though not
  // for its day.
  EXPECT_DOUBLE_EQ(s.MeanScore(), (120 + 1480 + 40) / 3.0);
  EXPECT_EQ(s.linesCleared, 9 + 61 + 3);
  EXPECT_EQ(s.longestGameSeconds, 610);
  EXPECT_EQ(s.DailyBest("2026-12-25"), 1480);
  EXPECT_EQ(s.DailyBest("2026-12-26"), std::nullopt) << "a game with hints does not count for the day's best";
  EXPECT_EQ(s.recentScores, (std::deque<int>{120, 1480, 40}));
  EXPECT_EQ(s.histogram[HistogramBin(120)], 1);
  EXPECT_EQ(s.histogram[HistogramBin(1480)], 1);
  EXPECT_EQ(s.histogram[0], 1);  // 40

  const json dump = json::parse(StatisticsDump(s));
  EXPECT_EQ(dump["gamesPlayed"], 3);
  EXPECT_EQ(dump["bestScore"], 1480);
  EXPECT_DOUBLE_EQ(dump["meanScore"].get<double>(), s.MeanScore());
  EXPECT_EQ(dump["linesCleared"], 73);
  ASSERT_EQ(dump["histogram"].size(), kHistogramFrom.size());
  // The bins start at 0, 50, 100 and 200, so 120 falls in the third, index 2.
  EXPECT_EQ(dump["histogram"][2], (json{{"from", 100}, {"count", 1}}));
}

TEST(Statistics, TheDaysBestTheBinsAndTheLastThirtyScores) {
  Statistics s;
  s.Add({300, 0, 0, 0, "2026-12-25"});
  s.Add({200, 0, 0, 0, "2026-12-25"});
  s.Add({900, 0, 0, 1, "2026-12-25"});  // with a hint
  s.Add({-50, 0, 0, 0, "not a date"});
  // The 900 with a hint raises the overall best but leaves the day at 300, and the later 200 does
  // not lower it. The text that is no date adds no day, so one entry remains.
  EXPECT_EQ(s.DailyBest("2026-12-25"), 300);
  EXPECT_EQ(s.dailyBest.size(), 1u);
  EXPECT_EQ(s.bestScore, 900);
  // A bin includes its lower edge: 49 is in bin 0 and 50 in bin 1. Scores below zero join the
  // first bin, and the last has no upper end.
  for (const auto& [score, bin] : std::vector<std::pair<int, std::size_t>>{
           {-50, 0}, {0, 0}, {49, 0}, {50, 1}, {199, 2}, {200, 3}, {49999, 9}, {50000, 10}, {INT32_MAX, 10}}) {
    EXPECT_EQ(HistogramBin(score), bin) << score;
  }
  for (int i = 0; i < 40; ++i) s.Add({i, 0, 0, 0, ""});
  ASSERT_EQ(s.recentScores.size(), kRecentScores);
  // With the four games above, 44 scores were added and 30 are kept. The 14 dropped are those four
  // and 0 to 9, so 10 is now the oldest.
  EXPECT_EQ(s.recentScores.front(), 10);
  EXPECT_EQ(s.recentScores.back(), 39);
}

TEST_F(StatisticsStoreTest, ADamagedFileIsSetAsideAndNeverLostSilently) {
  Statistics played;
  for (const GameFigures& g : kThreeGames) played.Add(g);
  const std::string good = WriteStatistics(played);
  // Changes one key of an otherwise valid document, so a refusal can only be due to that key.
  const auto edited = [&](const char* key, json value) {
    json doc = json::parse(good);
    doc[key] = std::move(value);
    return doc.dump();
  };
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // The values sit just past what is allowed where there is an edge: 31 recent scores against 30,
  // and 30 February, which has the form of a date but is none. 1ull << 63 is one more than a
  // signed 64-bit integer holds.
  const std::vector<Case> cases = {
      {"cut short", good.substr(0, good.size() / 2), "not JSON"},
      {"another version", edited("version", 2), "version 2, expected 1"},
      {"a count below zero", edited("gamesPlayed", -1), "\"gamesPlayed\""},
      {"a count as text", edited("linesCleared", "73"), "\"linesCleared\""},
      {"a huge score", edited("bestScore", 1ull << 63), "\"bestScore\""},
      {"a day that is no date", edited("dailyBest", {{"2026-02-30", 10}}), "\"dailyBest\""},
      {"other bins", edited("histogram", json::array({{{"from", 0}, {"count", 1}}})), "\"histogram\""},
      {"too many recent scores", edited("recentScores", std::vector<int>(31, 1)), "\"recentScores\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(ReadStatistics(c.text, reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }

  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::WriteFileAtomically(file, cases[0].text));
  StatisticsStore store(file);
  store.Load();
  // A failed load leaves the figures at their defaults and keeps no part of the damaged text.
  EXPECT_EQ(store.Figures(), Statistics{});
  ASSERT_EQ(store.Problems().size(), 1u);
  EXPECT_NE(store.Problems()[0].find("not JSON; kept as "), std::string::npos) << store.Problems()[0];
  const std::vector<fs::path> copies = SetAsideCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(platform::ReadWholeFile(copies[0]), cases[0].text) << "the damaged file is kept byte for byte";
  // The damaged file has been moved away, so this save creates a new one under the usual name, and
  // the store opened next finds just this game.
  store.Record({10, 1, 5, 0, ""});
  StatisticsStore reread(file);
  reread.Load();
  EXPECT_EQ(reread.Figures().gamesPlayed, 1);

  // A damaged file that cannot be moved aside (here one the kernel serves, which
  // no rename moves, even for root) is not written over.
  StatisticsStore stuck("/proc/self/status");
  stuck.Load();
  // Load could not move the file, so Record adds the game in memory and skips the write. A write
  // attempt here would fail and add a second problem.
  stuck.Record({10, 1, 5, 0, ""});
  ASSERT_EQ(stuck.Problems().size(), 1u) << "nothing is written, so nothing else goes wrong";
  EXPECT_NE(stuck.Problems()[0].find("cannot be set aside"), std::string::npos) << stuck.Problems()[0];
  EXPECT_EQ(stuck.Figures().gamesPlayed, 1) << "the game still counts for this run";
}

}  // namespace
}  // namespace tarvix::record
