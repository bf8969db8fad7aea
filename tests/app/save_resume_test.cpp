// A game survives the program: ended by the run, killed with SIGKILL, or ended
// while a block is held or a line is clearing, the next start on the same data
// folder continues it with the same board, hand and score.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"

extern char** environ;

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;
using test::RunResult;

constexpr const char* kSaveFile = "TarvixData/TarvixSavedGame.json";

// One launch of the game, in-process, on a data folder that outlives it. A
// `dump NAME` line of the script is read back as RunResult::dumps[NAME].
RunResult Launch(const fs::path& root, const std::string& name, const std::string& script,
                 std::optional<double> runFor = std::nullopt) {
  std::string rewritten;
  std::vector<std::string> dumps;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string time, verb, dump;
    if (words >> time >> verb >> dump && verb == "dump") {
      dumps.push_back(dump);
      line = time + " dump " + (root / (name + "-" + dump + ".json")).string();
    }
    rewritten += line + "\n";
  }
  const fs::path scriptFile = root / (name + ".txt");
  test::WriteTextFile(scriptFile, rewritten);

  app::RunnerOptions options;
  options.host.seed = test::kSeedWithSingleUnit;
  options.host.dataDir = (root / "data").string();
  options.runFor = runFor;
  options.scriptFile = scriptFile.string();
  options.dumpFile = (root / (name + ".json")).string();
  std::ostringstream out, err;
  RunResult run;
  run.status = app::RunHeadless(options, out, err);
  run.err = err.str();
  run.state = test::ReadJsonFile(options.dumpFile);
  for (const std::string& d : dumps) run.dumps[d] = test::ReadJsonFile(root / (name + "-" + d + ".json"));
  return run;
}

// What Continue must bring back exactly.
void ExpectSamePosition(const json& restored, const json& before) {
  for (const char* key : {"board", "score", "scoreText", "blocksCount", "blocksSpawned", "numberOfBlocksPlaced", "hand"}) {
    EXPECT_EQ(restored.at(key), before.at(key)) << key;
  }
}

// Seed 5's hand: three drops. The L is dropped on the filled row and goes back
// to its slot; the bar lands at 1.3 s; the single unit is held from 2.1 s and
// lands at 2.3 s on (0, 0), completing row 0, which clears until 2.55 s.
std::string ThreeDrops() {
  return "0.1 click playButton\n"
         "0.2 fill 1 0 9 1\n" +
         test::Carry(0.5, test::HandBlockPosition(1, test::kLVariant), 3, 0) +
         test::Carry(1.0, test::HandBlockPosition(2, test::kBarVariant), 9, 5) + "1.9 dump bar\n" +
         test::Carry(2.0, test::HandBlockPosition(0, test::kUnitVariant), 0, 0) + "3.9 dump settled\n";
}

const std::string kContinue = "0.1 click playButton\n";

struct EndCase {
  const char* name;
  double endAt;
  const char* position;  // the dump of the first run that Continue brings back
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SaveResumeEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SaveResumeEnd, ContinueBringsBackTheLastSettledPosition) {
  const EndCase& c = GetParam();
  test::TempFolder folder;
  const RunResult first = Launch(folder.Path(), "first", ThreeDrops(), c.endAt);
  ASSERT_EQ(first.status, 0) << first.err;
  const json& before = first.At(c.position);
  const bool unitLanded = std::string(c.position) == "settled";
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(before));
  ASSERT_EQ(first.At("bar")["hand"][1]["placed"], false) << "set-up: the L went back to its slot";
  if (unitLanded) {
    ASSERT_EQ(before["score"], 10) << "set-up: row 0 cleared";
  }

  const RunResult second = Launch(folder.Path(), "second", kContinue, 0.2);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.state["screens"]["home"], false);
  ExpectSamePosition(second.state, before);
  EXPECT_EQ(second.state["hand"][0]["placed"], unitLanded) << "the unit in flight comes back unplaced";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveResumeEnd,
                         ::testing::Values(EndCase{"after_the_third_drop_settled", 4.0, "settled"},
                                           EndCase{"while_a_block_is_held", 2.2, "bar"},
                                           EndCase{"while_a_line_is_clearing", 2.4, "bar"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Waits, on file system events rather than the clock, until `file` appears in its folder.
bool WaitForFile(const fs::path& file, std::chrono::seconds limit) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  inotify_add_watch(fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool found = fs::exists(file);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    found = fs::exists(file);
  }
  ::close(fd);
  return found;
}

TEST(SaveResumeKill, AGameKilledRightAfterADropContinues) {
  test::TempFolder folder;
  const fs::path data = folder.Path() / "data";
  const fs::path dump = folder.Path() / "killed-settled.json";
  // The program's own dumps go to the test's folder; the one after the third drop is waited for.
  std::string script = ThreeDrops();
  script.replace(script.find("1.9 dump bar"), std::string("1.9 dump bar").size(),
                 "1.9 dump " + (folder.Path() / "killed-bar.json").string());
  script.replace(script.find("3.9 dump settled"), std::string("3.9 dump settled").size(), "3.0 dump " + dump.string());
  test::WriteTextFile(folder.Path() / "killed.txt", script);

  // The program runs far longer than the test waits: only the kill ends it.
  std::vector<std::string> args = {TARVIX_BINARY, "--headless", "--seed", std::to_string(test::kSeedWithSingleUnit),
                                   "--data-dir", data.string(), "--script", (folder.Path() / "killed.txt").string(),
                                   "--run-for", "100000", "--no-loader"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, TARVIX_BINARY, &quiet, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  fs::create_directories(dump.parent_path());
  const bool dumped = WaitForFile(dump, std::chrono::seconds(60));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(dumped) << "the program did not reach the dump after the third drop";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program ended before it was killed";

  const json before = test::ReadJsonFile(dump);
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(before));
  ASSERT_EQ(before["score"], 10) << "set-up: row 0 cleared";
  EXPECT_EQ(before["savedGame"], (json{{"exists", true}, {"score", 10}}));
  const RunResult second = Launch(folder.Path(), "second", "0.05 dump home\n" + kContinue, 0.2);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.At("home")["savedGame"], (json{{"exists", true}, {"score", 10}}));
  EXPECT_EQ(second.At("home")["score"], 0) << "nothing is restored before Continue";
  ExpectSamePosition(second.state, before);
  // Nothing of a temporary file is left beside the saved game.
  for (const auto& entry : fs::directory_iterator(data / "TarvixData")) {
    EXPECT_EQ(entry.path().filename(), "TarvixSavedGame.json");
  }
}

TEST(SaveResumePlay, ARestoredGamePlaysOnToALineClearAndItsGameOverDeletesTheSave) {
  test::TempFolder folder;
  const RunResult first = Launch(folder.Path(), "first", ThreeDrops(), 1.9);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.At("bar")["savedGame"]["exists"], true);

  // Continue, then the unit completes row 0; then a board with no room for the
  // L and a drop that misses, whose search ends the game.
  test::Cells diagonal;
  for (int i = 0; i < 10; ++i) diagonal.insert({i, i});
  const std::string script = kContinue +
                             test::Carry(0.3, test::HandBlockPosition(0, test::kUnitVariant), 0, 0) +
                             "1.5 dump scored\n" + test::FillCells(1.6, test::AllCellsExcept(diagonal)) +
                             test::Carry(1.7, test::HandBlockPosition(1, test::kLVariant), 3, 0) + "2.7 dump over\n";
  const RunResult second = Launch(folder.Path(), "second", script);
  ASSERT_EQ(second.status, 0) << second.err;

  const json& scored = second.At("scored");
  EXPECT_EQ(scored["score"], 10);
  EXPECT_EQ(scored["scoreText"], "10");
  EXPECT_FALSE(test::IsOccupied(scored, 5, 0)) << "row 0 cleared";
  EXPECT_TRUE(test::IsOccupied(scored, 9, 5)) << "the restored bar stays";
  EXPECT_EQ(scored["numberOfBlocksPlaced"], 2);
  EXPECT_EQ(scored["savedGame"], (json{{"exists", true}, {"score", 10}})) << "the clear was saved";

  const json& over = second.At("over");
  EXPECT_EQ(over["screens"]["gameOver"], true);
  EXPECT_EQ(over["numOfDeaths"], 1);
  EXPECT_EQ(over["savedGame"]["exists"], false);
  EXPECT_FALSE(fs::exists(folder.Path() / "data" / kSaveFile));

  // The next start offers nothing to continue: Play plays the hand it deals.
  const RunResult third = Launch(folder.Path(), "third", kContinue, 0.2);
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(test::BoardOf(third.state), test::kEmptyBoard);
  EXPECT_EQ(third.state["score"], 0);
  test::Scenario fresh;
  fresh.seed = test::kSeedWithSingleUnit;
  EXPECT_EQ(third.state["hand"], fresh.Hand());
}

}  // namespace
}  // namespace tarvix
