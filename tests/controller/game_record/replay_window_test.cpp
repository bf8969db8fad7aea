// Replays and the window: a replay watched in the window (drawn off screen)
// plays to its end and a damaged file opens no window at all; a game played in
// a real window, on the real clock whose frames come as they come, plays back
// on the virtual clock to the same board.
#include <gtest/gtest.h>

#include <sstream>

#include "../../app/scenario.h"
#include "../../platform/sdl/xvfb_display.h"
#include "../../program_run.h"
#include "app/headless_runner.h"
#include "controller/game_record/replay_store.h"
#include "platform/sdl/sdl_backend.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;

// Both tests play a short script, take the single replay it leaves in the data folder and run that
// file the other way round. The first records inside the test process and plays back in the built
// program; the second records in the program and plays back in the test process. Results cross
// over as exit status, printed text, a picture and JSON dumps.
TEST(ReplayWindow, PlaysToItsEndAndADamagedFileIsRefused) {
  test::TempFolder folder;
  const fs::path data = folder.Path() / "data";
  test::WriteTextFile(folder.Path() / "play.txt", "0.5 click playButton\n1.5 drag 0 2 2\n3 drag 1 5 5\n");
  app::RunnerOptions options;
  // A fixed seed, so that the scripted drags meet the same blocks on every run.
  options.host.seed = 3;
  options.host.dataDir = data.string();
  options.scriptFile = (folder.Path() / "play.txt").string();
  std::ostringstream out, err;
  ASSERT_EQ(app::RunHeadless(options, out, err), 0) << err.str();
  const std::vector<StoredReplay> kept = ReplayStore(data / "replays").List();
  // An assertion that ends the test, since kept[0] is used from here on.
  ASSERT_EQ(kept.size(), 1u);

  const fs::path picture = folder.Path() / "replay.png";
  // 2>&1 joins the error stream to the output, so the searches below find a message on either one.
  const test::ProgramRun watched = test::RunCommand(std::string(TARVIX_BINARY) + " --replay " + kept[0].file.string() +
                                                    " --screenshot " + picture.string() + " 2>&1");
  EXPECT_EQ(watched.status, 0) << watched.output;
  EXPECT_NE(watched.output.find("watched to its end"), std::string::npos) << watched.output;
  EXPECT_GT(fs::file_size(picture), 0u);

  std::string error;
  std::string bytes = *ReplayStore::Read(kept[0].file, error);
  // Flips the lowest bit of the middle byte and leaves the length as it was.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  const fs::path damaged = folder.Path() / "damaged.replay";
  test::WriteTextFile(damaged, bytes);
  const test::ProgramRun refused = test::RunCommand(std::string(TARVIX_BINARY) + " --replay " + damaged.string() +
                                                    " --screenshot " + (folder.Path() / "no.png").string() + " 2>&1");
  // A refusal has its own exit status, 2, and leaves no picture behind.
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("damaged"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "no.png"));
}

TEST(ReplayWindow, AGamePlayedOnTheRealClockPlaysBackToTheSameBoard) {
  test::TempFolder folder;
  // Lives until the end of the test, so the program started below has an X server for its window.
  test::XvfbDisplay display;
  test::WriteTextFile(folder.Path() / "play.txt",
                      "0.5 click playButton\n1.5 drag 0 2 2\n3 drag 1 6 6\n4.5 drag 2 7 1\n6 click pauseButton\n"
                      "6.5 click resumeButton\n7 move 0 0\n");
  const fs::path data = folder.Path() / "data";
  const fs::path played = folder.Path() / "played.json";
  // The last script line acts at 7 seconds, so 7.5 leaves time for it before the dump is written.
  // The pause from 6 to 6.5 is part of what playback must reproduce.
  const test::ProgramRun run = test::RunCommand(std::string(TARVIX_BINARY) + " --no-loader --seed 3 --data-dir " +
                                                data.string() + " --script " + (folder.Path() / "play.txt").string() +
                                                " --run-for 7.5 --dump " + played.string() + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<StoredReplay> kept = ReplayStore(data / "replays").List();
  ASSERT_EQ(kept.size(), 1u);
  app::RunnerOptions options;
  // No seed and no script are set, unlike in the live run: the replay file has to supply what they
  // gave.
  options.replayFile = kept[0].file.string();
  options.dumpFile = (folder.Path() / "replayed.json").string();
  std::ostringstream out, err;
  EXPECT_EQ(app::RunHeadless(options, out, err), 0) << err.str();
  const test::json original = test::ReadJsonFile(played);
  const test::json again = test::ReadJsonFile(options.dumpFile);
  // Without this, two boards on which nothing had landed would compare equal and prove nothing.
  EXPECT_EQ(original["numberOfBlocksPlaced"], 3) << "set-up: the three drops landed";
  EXPECT_EQ(again["board"], original["board"]);
  EXPECT_EQ(again["score"], original["score"]);
}

}  // namespace
}  // namespace tarvix::record
