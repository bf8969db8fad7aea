// What a player expects to find again after closing the game: the sound switch
// and the best score, kept in the preference store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "app/game_host.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

// One launch of the game on a data folder that outlives it.
struct Launch {
  platform::HeadlessBackend backend;
  app::GameHost host;
  explicit Launch(const fs::path& dir) : host(backend, app::HostOptions{1, dir.string()}) {
    std::string error;
    EXPECT_TRUE(host.Boot(error)) << error;
    host.GetEngine().RunFrame();
  }
  Tarvix& Game() { return *host.Controller(); }
};

// A folder of its own per test: several checkouts may run the suite at once.
struct PersistenceTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvix-persist-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PersistenceTest, TheSoundSwitchSurvivesARestart) {
  {
    Launch first(dir);
    first.Game().soundButton->Click();
    EXPECT_FALSE(first.Game().volumeStatus);
    EXPECT_EQ(first.host.Preferences().GetInt("TarvixSounds"), 1);
  }
  {
    Launch second(dir);
    Tarvix& game = second.Game();
    EXPECT_EQ(game.CurrentSoundState(), 1);
    EXPECT_FALSE(game.volumeStatus);
    for (const auto& source : game.audioSources) EXPECT_TRUE(source->Mute());
    EXPECT_EQ(game.volumeIcon->sprite, game.soundOff);
    game.soundButton->Click();  // on again
    EXPECT_EQ(second.host.Preferences().GetInt("TarvixSounds"), 0);
  }
  Launch third(dir);
  EXPECT_TRUE(third.Game().volumeStatus);
  for (const auto& source : third.Game().audioSources) EXPECT_FALSE(source->Mute());
}

bool Shown(const platform::TextLabel* label) { return label && label->Object().ActiveInHierarchy(); }

// The panel says a score once: a new best is "New best!" over the score, any
// other score has the best to beat above it; a player with no best sees none.
TEST_F(PersistenceTest, TheBestScoreIsKeptAndShownButChangesNothingElse) {
  {
    Launch launch(dir);
    Tarvix& game = launch.Game();
    EXPECT_FALSE(Shown(game.homeBestScoreText.Get())) << "no \"Best 0\" for a first-time player";
    game.score = 120;
    game.GameOver();
    EXPECT_EQ(game.finalScoreText->text, "120");
    EXPECT_TRUE(Tarvix::IsOpen(game.newBestLine));
    EXPECT_FALSE(Shown(game.finalBestScoreText.Get())) << "the best is the score just shown";
    game.score = 50;  // a lower score leaves the best alone
    game.GameOver();
    EXPECT_EQ(game.finalScoreText->text, "50");
    EXPECT_FALSE(Tarvix::IsOpen(game.newBestLine));
    EXPECT_TRUE(Shown(game.finalBestScoreText.Get()));
    EXPECT_EQ(game.finalBestScoreText->text, "Best 120");
    EXPECT_EQ(game.score, 50);
  }
  Launch again(dir);
  EXPECT_TRUE(Shown(again.Game().homeBestScoreText.Get()));
  EXPECT_EQ(again.Game().homeBestScoreText->text, "Best 120");
  EXPECT_EQ(again.Game().score, 0);
}

// A file with one entry the game cannot read keeps the rest, and the file as it
// was stays beside the store after the first save rewrites it.
TEST_F(PersistenceTest, AnEntryThatCannotBeReadCostsNothingElse) {
  const std::string edited = R"({"ints": {"TarvixBestScore": 120, "TarvixSounds": "off"}})";
  std::ofstream(dir / "preferences.json") << edited;
  Launch launch(dir);
  EXPECT_EQ(launch.Game().homeBestScoreText->text, "Best 120");
  const fs::path backup = launch.host.Preferences().Backup();
  ASSERT_FALSE(backup.empty());
  std::ifstream in(backup);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), edited);
  EXPECT_EQ(platform::Preferences(dir / "preferences.json").GetInt("TarvixBestScore"), 120);
}

}  // namespace
}  // namespace tarvix
