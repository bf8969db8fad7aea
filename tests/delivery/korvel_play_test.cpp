// The game played end to end through the loader, twice over: the controller
// and content built into the program, and the code module and asset bundle a
// player downloads from a release served on loopback. The same scenarios give
// the same results in both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "../platform/net/test_server.h"
#include "app/script.h"
#include "app/script_player.h"
#include "app/state_dump.h"
#include "delivery/korvel_flow.h"
#include "loader_run.h"
#include "platform/module/code_module.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Source { BuiltIn, Downloaded };

std::string SourceName(const ::testing::TestParamInfo<Source>& info) {
  return info.param == Source::BuiltIn ? "BuiltIn" : "DownloadedModuleAndBundle";
}

fs::path Temp(const std::string& name) {
  return fs::temp_directory_path() / ("tarvix-korvel-play-" + std::to_string(::getpid()) + "-" + name);
}

class KorvelPlayTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    fs::remove_all(data_);
    fs::create_directories(data_);
    app::HostOptions options;
    if (GetParam() == Source::Downloaded) {
      // The publisher's release folder, served as any static server would.
      fs::create_directories(release_);
      ASSERT_TRUE(server_.Routes().set_mount_point("/", release_.string()));
      server_.Start();
      publish::ReleaseOptions release;
      release.key = publish::DevSecretKey();
      release.baseUrl = server_.Url("");
      release.bundleVersion = 1;
      release.moduleVersion = 1;
      release.outDir = release_;
      publish::Release(release);
      options.edition = StorePlatform::KorvelStore;
      options.mainUrl = server_.Url("/main.json");
    }
    run_ = std::make_unique<test::LoaderRun>(data_, options);
    ASSERT_TRUE(run_->RunUntil([this] { return run_->AtHome(); }, 20.0)) << "the game never reached its home screen";
  }
  void TearDown() override {
    run_.reset();
    server_.Stop();
    fs::remove_all(data_);
    fs::remove_all(release_);
  }

  json State() { return json::parse(app::DumpState(*run_->host)); }

  // Plays script lines whose times count from now; returns the state after the last.
  json Play(const std::string& lines) {
    const double start = run_->Time();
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
    EXPECT_TRUE(script) << error.message;
    if (!script) return nullptr;
    std::ostringstream err;
    app::ScriptPlayer player(
        *script, *run_->host, [this](const platform::InputEvent& e) { run_->backend.Push(e); }, err);
    while (!player.Done()) {
      EXPECT_TRUE(player.Step(run_->Time())) << err.str();
      run_->Engine().RunFrame();
    }
    EXPECT_EQ(err.str(), "");
    return State();
  }

  // Runs frames for `seconds` of clock.
  void Wait(double seconds) {
    const double end = run_->Time() + seconds;
    while (run_->Time() < end) run_->Engine().RunFrame();
  }

  fs::path data_ = Temp(std::string("data-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path release_ = Temp("release");
  test::TestServer server_;
  std::unique_ptr<test::LoaderRun> run_;
};

// The lowest unit offsets of a hand entry, so that a drop at (-minX, -minY) puts
// its units into the bottom-left corner.
std::pair<int, int> LowestOffsets(const json& entry) {
  int minX = 99, minY = 99;
  for (const json& u : entry.at("units")) {
    minX = std::min(minX, static_cast<int>(u.at(0).get<double>()));
    minY = std::min(minY, static_cast<int>(u.at(1).get<double>()));
  }
  return {minX, minY};
}

TEST_P(KorvelPlayTest, ADropCompletingRowsScoresTheSquareAndTheThirdBlockDealsTheNextHand) {
  const json home = State();
  ASSERT_EQ(home.at("hand").size(), 3u);
  const json& first = home.at("hand").at(0);
  const auto [minX, minY] = LowestOffsets(first);
  const int cx = -minX, cy = -minY;
  // Every other cell of the rows the block will cover is occupied: the drop completes them all.
  std::set<std::pair<int, int>> units;
  std::set<int> rows;
  for (const json& u : first.at("units")) {
    const int x = cx + static_cast<int>(u.at(0).get<double>()), y = cy + static_cast<int>(u.at(1).get<double>());
    units.insert({x, y});
    rows.insert(y);
  }
  std::string fills;
  for (int y : rows) {
    for (int x = 0; x < 10; ++x) {
      if (!units.count({x, y})) fills += "0.1 fill " + std::to_string(x) + " " + std::to_string(y) + " 1 1\n";
    }
  }
  const json dropped = Play("0.0 click playButton\n" + fills + "0.3 drag 0 " + std::to_string(cx) + " " +
                            std::to_string(cy) + "\n");
  Wait(1.0);  // the cells clear one by one
  const json cleared = State();
  const int lines = static_cast<int>(rows.size());
  ASSERT_GT(cleared.at("points").get<int>(), 0);
  EXPECT_EQ(cleared.at("score").get<int>(), lines * lines * cleared.at("points").get<int>());
  EXPECT_EQ(test::BoardOf(cleared), test::kEmptyBoard) << "every completed row is cleared";
  EXPECT_EQ(dropped.at("hand").at(0).at("placed"), true);

  // The other two blocks into opposite corners of the empty board: the third deals a new hand.
  const auto [min1X, min1Y] = LowestOffsets(cleared.at("hand").at(1));
  int max2X = 0, max2Y = 0;
  for (const json& u : cleared.at("hand").at(2).at("units")) {
    max2X = std::max(max2X, static_cast<int>(u.at(0).get<double>()));
    max2Y = std::max(max2Y, static_cast<int>(u.at(1).get<double>()));
  }
  const json dealt = Play("0.0 drag 1 " + std::to_string(-min1X) + " " + std::to_string(-min1Y) + "\n" +
                          "1.0 drag 2 " + std::to_string(9 - max2X) + " " + std::to_string(9 - max2Y) + "\n");
  EXPECT_EQ(dealt.at("numberOfBlocksPlaced"), 3);
  for (const json& entry : dealt.at("hand")) EXPECT_EQ(entry.at("placed"), false) << "a fresh hand";
  EXPECT_EQ(dealt.at("blocksCount"), 3);
}

TEST_P(KorvelPlayTest, WhenNothingFitsTheGameEndsWithItsPanelAndSound) {
  // Only the diagonal stays free: no line is full, and no block of two or more units fits.
  const json home = State();
  for (const json& entry : home.at("hand")) ASSERT_GT(entry.at("units").size(), 1u) << "set-up: a hand without a single unit";
  std::string fills;
  for (int y = 0; y < 10; ++y) {
    if (y > 0) fills += "0.1 fill 0 " + std::to_string(y) + " " + std::to_string(y) + " 1\n";
    if (y < 9) fills += "0.1 fill " + std::to_string(y + 1) + " " + std::to_string(y) + " " + std::to_string(9 - y) + " 1\n";
  }
  const json before = Play("0.0 click playButton\n" + fills + "0.3 drag 0 4 4\n");
  EXPECT_EQ(before.at("screens").at("gameOver"), false);
  EXPECT_EQ(test::OccupiedCells(before), 90);
  Wait(1.0);  // the search runs half a second after the drop
  const json after = State();
  EXPECT_EQ(after.at("screens").at("gameOver"), true);
  EXPECT_EQ(after.at("numOfDeaths"), 1);
  EXPECT_EQ(test::SoundsOf(after, "gameOverSFX").size(), 1u);
  EXPECT_EQ(test::BoardOf(after), test::kEmptyBoard) << "the board is cleared for the next game";
}

TEST_P(KorvelPlayTest, TheGameRunsOnTheCodeItCameWith) {
  Tarvix* game = run_->Game();
  ASSERT_NE(game, nullptr);
  std::vector<std::string> errors;
  for (const auto& line : run_->Engine().GetLog().History()) {
    if (line.text.find("game root has no") != std::string::npos || line.text == "BlockParent is nul.l") {
      errors.push_back(line.text);
    }
  }
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(game->BlockVariants.size(), 15u);
  EXPECT_EQ(game->ColourSprites.size(), 5u);
  for (const platform::Sprite* s : game->ColourSprites) EXPECT_NE(s, nullptr);
  // Nothing binds the pause screen, its buttons and the music from the bundle
  // by path; they must still be there for the buttons to connect.
  EXPECT_NE(game->PauseScreen().Get(), nullptr);
  EXPECT_NE(game->ResumeButton().Get(), nullptr);
  EXPECT_NE(game->Bgm, nullptr);

  // One controller plays, whatever the game root carried.
  int controllers = 0;
  for (const auto& root : run_->Engine().GetScene().Roots()) {
    for (Tarvix* t : root->GetComponentsInChildren<Tarvix>(true)) controllers += t->Enabled() ? 1 : 0;
  }
  EXPECT_EQ(controllers, 1);

  // The dump says what the game runs on, by version.
  const json state = State();
  if (GetParam() == Source::BuiltIn) {
    EXPECT_EQ(game, Tarvix::instance.Get()) << "the program's own controller";
    EXPECT_EQ(game->assembly, nullptr);
    EXPECT_EQ(state.at("module").at("version"), nullptr);
    EXPECT_EQ(state.at("bundle").at("content"), "built-in");
    return;
  }
  EXPECT_EQ(state.at("module").at("source"), "module");
  EXPECT_EQ(state.at("module").at("version"), 1);
  EXPECT_EQ(state.at("bundle").at("content"), "bundle");
  EXPECT_EQ(state.at("bundle").at("version"), 1);
  // The module's controller announces itself in the module's own copy of the
  // class, so the program's copy stays empty.
  EXPECT_EQ(Tarvix::instance.Get(), nullptr);
  ASSERT_NE(game->assembly, nullptr);
  EXPECT_EQ(game->Slot, game->assembly->FindType("Slot"));
  EXPECT_EQ(game->BlockParent, game->assembly->FindType("BlockParent"));
  EXPECT_EQ(game->BlockUnit, game->assembly->FindType("BlockUnit"));
  EXPECT_NE(game->homeScreen.Get(), nullptr);
  EXPECT_NE(game->homeScreen.Get()->Parent()->Parent(), &game->Object()) << "the root is the bundle's TarvixGame";
}

INSTANTIATE_TEST_SUITE_P(Editions, KorvelPlayTest, ::testing::Values(Source::BuiltIn, Source::Downloaded), SourceName);

}  // namespace
}  // namespace tarvix
