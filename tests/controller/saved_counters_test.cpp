// A saved game may bring its counters back at the largest whole number the
// file allows: the game continues, and the next drop leaves each counter at
// that limit instead of wrapping it round.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "../app/scenario.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;

// Row 0 full but for (5, 0); the unit has landed, the L and the bar wait.
json SaveBeforeTheClear() {
  json cells = json::array();
  for (int x = 0; x < 10; ++x) {
    if (x != 5) cells.push_back({{"x", x}, {"y", 0}, {"colour", "red"}});
  }
  return {{"version", 1},
          {"cells", cells},
          {"hand",
           {{{"variant", "BlockVariantParent1"}, {"colour", "red"}, {"placed", true}},
            {{"variant", "BlockVariantParent12"}, {"colour", "green"}, {"placed", false}},
            {{"variant", "BlockVariantParent7"}, {"colour", "yellow"}, {"placed", false}}}},
          {"score", 40},
          {"numberOfBlocksPlaced", 5},
          {"playedSeconds", 30}};
}

struct CounterCase {
  const char* name;
  const char* key;     // the counter set in the saved game
  std::int64_t saved;  // its value there
  // After Continue and the bar's drop over (5, 0) to (5, 2), which clears row 0 (one line, 10 points).
  int blocksPlaced;
  int score;
  std::int64_t playedAtLeast;  // the age written with the position after the drop
};

const CounterCase kCases[] = {
    {"ordinary_counters", "score", 40, 6, 50, 30},
    {"blocks_placed_at_the_limit", "numberOfBlocksPlaced", INT32_MAX, INT32_MAX, 50, 30},
    {"score_at_the_limit", "score", INT32_MAX, 6, INT32_MAX, 30},
    {"age_at_the_limit", "playedSeconds", INT32_MAX, 6, 50, INT32_MAX},
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class SavedCounters : public ::testing::TestWithParam<CounterCase> {};

TEST_P(SavedCounters, ContinueAndOneDropLeaveEachCounterAtItsLimit) {
  const CounterCase& c = GetParam();
  test::TempFolder folder;
  const fs::path data = folder.Path() / "data";
  const fs::path saveFile = data / "TarvixData" / "TarvixSavedGame.json";
  json save = SaveBeforeTheClear();
  save[c.key] = c.saved;
  test::WriteTextFile(saveFile, save.dump());
  const fs::path dump = folder.Path() / "dropped.json";
  test::WriteTextFile(folder.Path() / "script.txt",
                      "0.1 click playButton\n" +
                          test::Carry(0.3, test::HandBlockPosition(2, test::kBarVariant), 5, 1) + "1.5 dump " +
                          dump.string() + "\n");

  app::RunnerOptions options;
  options.host.seed = test::kSeedWithSingleUnit;
  options.host.dataDir = data.string();
  options.runFor = 1.6;
  options.scriptFile = (folder.Path() / "script.txt").string();
  options.dumpFile = (folder.Path() / "final.json").string();
  std::ostringstream out, err;
  ASSERT_EQ(app::RunHeadless(options, out, err), 0) << err.str();

  const json state = test::ReadJsonFile(dump);
  ASSERT_FALSE(state.is_null());
  EXPECT_FALSE(test::IsOccupied(state, 0, 0)) << "set-up: row 0 cleared";
  EXPECT_TRUE(test::IsOccupied(state, 5, 2)) << "set-up: the bar landed";
  EXPECT_EQ(state["numberOfBlocksPlaced"], c.blocksPlaced);
  EXPECT_EQ(state["score"], c.score);
  EXPECT_EQ(state["scoreText"], std::to_string(c.score));

  // The position after the drop was saved, and it reads back.
  const json written = test::ReadJsonFile(saveFile);
  ASSERT_TRUE(written.is_object());
  EXPECT_EQ(written["numberOfBlocksPlaced"], c.blocksPlaced);
  EXPECT_EQ(written["score"], c.score);
  EXPECT_GE(written["playedSeconds"].get<std::int64_t>(), c.playedAtLeast);
  EXPECT_LE(written["playedSeconds"].get<std::int64_t>(), INT32_MAX);
  EXPECT_EQ(err.str().find("saved game cannot be used"), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedCounters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CounterCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tarvix
