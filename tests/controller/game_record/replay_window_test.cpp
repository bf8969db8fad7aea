// A replay watched in the window (drawn off screen): it plays to its end with
// its controls on the game's screen, and a damaged file opens no window at all.
#include <gtest/gtest.h>

#include <sstream>

#include "../../app/scenario.h"
#include "../../program_run.h"
#include "app/headless_runner.h"
#include "controller/game_record/replay_store.h"
#include "platform/sdl/sdl_backend.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;

TEST(ReplayWindow, PlaysToItsEndAndADamagedFileIsRefused) {
  test::TempFolder folder;
  const fs::path data = folder.Path() / "data";
  test::WriteTextFile(folder.Path() / "play.txt", "0.5 click playButton\n1.5 drag 0 2 2\n3 drag 1 5 5\n");
  app::RunnerOptions options;
  options.host.seed = 3;
  options.host.dataDir = data.string();
  options.scriptFile = (folder.Path() / "play.txt").string();
  std::ostringstream out, err;
  ASSERT_EQ(app::RunHeadless(options, out, err), 0) << err.str();
  const std::vector<StoredReplay> kept = ReplayStore(data / "replays").List();
  ASSERT_EQ(kept.size(), 1u);

  const fs::path picture = folder.Path() / "replay.png";
  const test::ProgramRun watched = test::RunCommand(std::string(TARVIX_BINARY) + " --replay " + kept[0].file.string() +
                                                    " --screenshot " + picture.string() + " 2>&1");
  EXPECT_EQ(watched.status, 0) << watched.output;
  EXPECT_NE(watched.output.find("watched to its end"), std::string::npos) << watched.output;
  EXPECT_GT(fs::file_size(picture), 0u);

  std::string error;
  std::string bytes = *ReplayStore::Read(kept[0].file, error);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  const fs::path damaged = folder.Path() / "damaged.replay";
  test::WriteTextFile(damaged, bytes);
  const test::ProgramRun refused = test::RunCommand(std::string(TARVIX_BINARY) + " --replay " + damaged.string() +
                                                    " --screenshot " + (folder.Path() / "no.png").string() + " 2>&1");
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("damaged"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "no.png"));
}

}  // namespace
}  // namespace tarvix::record
