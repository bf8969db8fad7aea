// The saved game at start-up: one that reads back is offered as Continue beside
// a New game button; one that cannot be used is set aside and the player gets a
// fresh game; starting a new game lets go of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;

// A position this content can continue: two cells, the L and the bar waiting, the unit landed.
json GoodSave() {
  return {{"version", 1},
          {"cells", {{{"x", 0}, {"y", 0}, {"colour", "red"}}, {{"x", 9}, {"y", 5}, {"colour", "blue"}}}},
          {"hand",
           {{{"variant", "BlockVariantParent1"}, {"colour", "red"}, {"placed", true}},
            {{"variant", "BlockVariantParent12"}, {"colour", "green"}, {"placed", false}},
            {{"variant", "BlockVariantParent7"}, {"colour", "yellow"}, {"placed", false}}}},
          {"score", 40},
          {"numberOfBlocksPlaced", 5},
          {"playedSeconds", 30}};
}

// One launch on a data folder that may hold a saved game already.
struct Launch {
  platform::HeadlessBackend backend;
  app::GameHost host;
  Tarvix* game = nullptr;

  explicit Launch(const fs::path& data) : host(backend, app::HostOptions{1, data.string()}) {
    std::string error;
    if (!host.Boot(error)) throw std::runtime_error(error);
    Frames(2);
    game = host.Controller();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) host.GetEngine().RunFrame();
  }
  std::string PlayCaption() const { return Caption(game->playButton); }
  std::string NewGameCaption() const { return Caption(game->savedGame.newGameButton); }
  bool NewGameShown() const {
    const platform::Button* b = game->savedGame.newGameButton.Get();
    return b && b->Object().ActiveInHierarchy();
  }
  int OccupiedCells() const {
    int n = 0;
    for (const Slot* s : game->allSlot) n += !s->empty;
    return n;
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> lines;
    for (const auto& line : host.GetEngine().GetLog().History()) {
      if (line.level == platform::LogLevel::Error) lines.push_back(line.text);
    }
    return lines;
  }

 private:
  static std::string Caption(const platform::Ref<platform::Button>& button) {
    const platform::Button* b = button.Get();
    const auto* label = b ? b->Object().GetComponentInChildren<platform::TextLabel>(true) : nullptr;
    return label ? label->text : std::string();
  }
};

struct SavedGameFolder {
  test::TempFolder folder;
  fs::path Data() const { return folder.Path() / "data"; }
  fs::path File() const { return Data() / "TarvixData" / "TarvixSavedGame.json"; }
  void Write(const std::string& text) const { test::WriteTextFile(File(), text); }
  // The files beside the saved game whose names begin with `prefix`.
  std::vector<fs::path> Beside(const std::string& prefix) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(File().parent_path())) {
      if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    }
    return found;
  }
};

struct BadCase {
  const char* name;
  std::function<std::string()> document;
};

json With(const std::function<void(json&)>& change) {
  json doc = GoodSave();
  change(doc);
  return doc;
}

const BadCase kBadSaves[] = {
    {"not_JSON", [] { return std::string("{\"version\": 1, \"cells\": ["); }},
    {"another_version", [] { return With([](json& d) { d["version"] = 2; }).dump(); }},
    {"a_cell_off_the_board", [] { return With([](json& d) { d["cells"][1]["x"] = 10; }).dump(); }},
    {"a_cell_below_the_board", [] { return With([](json& d) { d["cells"][0]["y"] = -1; }).dump(); }},
    {"a_cell_listed_twice", [] { return With([](json& d) { d["cells"][1] = d["cells"][0]; }).dump(); }},
    {"an_unknown_variant", [] { return With([](json& d) { d["hand"][1]["variant"] = "BlockVariantParent99"; }).dump(); }},
    {"an_unknown_colour", [] { return With([](json& d) { d["cells"][0]["colour"] = "mauve"; }).dump(); }},
    {"a_hand_all_placed",
     [] {
       return With([](json& d) {
                for (json& b : d["hand"]) b["placed"] = true;
              })
           .dump();
     }},
    {"a_hand_of_two", [] { return With([](json& d) { d["hand"].erase(2); }).dump(); }},
    {"a_score_that_is_text", [] { return With([](json& d) { d["score"] = "40"; }).dump(); }},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class SavedGameBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(SavedGameBad, IsSetAsideAndThePlayerGetsAFreshGame) {
  SavedGameFolder saved;
  const std::string text = GetParam().document();
  saved.Write(text);
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;

  EXPECT_FALSE(fs::exists(saved.File()));
  const std::vector<fs::path> aside = saved.Beside("TarvixSavedGame.json.bad-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::ReadJsonFile(aside[0]).dump(), json::parse(text, nullptr, false).dump()) << "kept as it was";
  const std::vector<std::string> errors = launch.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("the saved game cannot be used"), std::string::npos) << errors[0];

  EXPECT_EQ(launch.PlayCaption(), "Play");
  EXPECT_FALSE(launch.NewGameShown());
  game.playButton->Click();
  launch.Frames(2);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(launch.OccupiedCells(), 0);
  EXPECT_EQ(game.blocksCount, 3);
  EXPECT_EQ(saved.Beside("TarvixSavedGame.json").size(), 1u) << "only the set-aside copy";
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedGameBad, ::testing::ValuesIn(kBadSaves),
                         [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

TEST(SavedGameStart, ContinueRestoresThePositionAndItsCounters) {
  SavedGameFolder saved;
  saved.Write(GoodSave().dump());
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;
  EXPECT_EQ(launch.PlayCaption(), "Continue");
  EXPECT_TRUE(launch.NewGameShown());
  EXPECT_EQ(game.score, 0) << "nothing is restored before Continue";

  game.playButton->Click();
  launch.Frames(1);
  EXPECT_FALSE(Tarvix::IsOpen(game.homeScreen));
  EXPECT_EQ(game.score, 40);
  EXPECT_EQ(game.scoreText->text, "40");
  EXPECT_EQ(game.numberOfBlocksPlaced, 5);
  EXPECT_EQ(game.blocksCount, 2);
  EXPECT_EQ(launch.OccupiedCells(), 2);
  const std::optional<SavedGameData> now = SavedGameKeeper::Capture(game);
  ASSERT_TRUE(now);
  std::string reason;
  EXPECT_TRUE(now->SamePosition(*ReadSavedGame(GoodSave().dump(), reason))) << WriteSavedGame(*now);
  // The landed block keeps its place in the hand but is not there to be picked up.
  EXPECT_FALSE((*game.currentBlockList)[0]->ActiveSelf());
  EXPECT_TRUE((*game.currentBlockList)[1]->ActiveSelf());
  EXPECT_TRUE(launch.Errors().empty());
}

TEST(SavedGameStart, NewGameAsksOnceThenDeletesTheSaveAndPlaysTheDealtHand) {
  SavedGameFolder saved;
  saved.Write(GoodSave().dump());
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;
  const std::vector<platform::ObjectRef> dealt = *game.currentBlockList;

  game.savedGame.newGameButton->Click();
  EXPECT_EQ(launch.NewGameCaption(), "Sure? Tap again");
  EXPECT_TRUE(fs::exists(saved.File()));
  EXPECT_TRUE(Tarvix::IsOpen(game.homeScreen));

  game.savedGame.newGameButton->Click();
  launch.Frames(1);
  EXPECT_FALSE(fs::exists(saved.File()));
  EXPECT_FALSE(Tarvix::IsOpen(game.homeScreen));
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(launch.OccupiedCells(), 0);
  EXPECT_EQ(*game.currentBlockList, dealt);
  EXPECT_EQ(launch.PlayCaption(), "Play");
  EXPECT_FALSE(launch.NewGameShown());
}

// Going home from the pause screen restarts the board; the game left behind is
// offered as at a start: Continue brings it back, and it stays on disk meanwhile.
TEST(SavedGameStart, GoingHomeFromPauseOffersTheGameLeftBehind) {
  SavedGameFolder saved;
  saved.Write(GoodSave().dump());
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;
  game.playButton->Click();  // Continue
  launch.Frames(1);
  game.PauseScreen()->SetActive(true);
  game.ButtonField("homeFromPauseButton")->Click();
  launch.Frames(2);
  EXPECT_TRUE(Tarvix::IsOpen(game.homeScreen));
  EXPECT_EQ(launch.OccupiedCells(), 0) << "the board restarts";
  EXPECT_EQ(launch.PlayCaption(), "Continue");
  EXPECT_TRUE(launch.NewGameShown());
  EXPECT_EQ(launch.NewGameCaption(), "New game");
  EXPECT_TRUE(fs::exists(saved.File()));

  game.playButton->Click();
  launch.Frames(1);
  EXPECT_FALSE(Tarvix::IsOpen(game.homeScreen));
  EXPECT_EQ(game.score, 40);
  EXPECT_EQ(launch.OccupiedCells(), 2);
  EXPECT_TRUE(fs::exists(saved.File()));
  EXPECT_TRUE(launch.Errors().empty());
}

// The program may have ended after the last drop and before its game-over
// search: a continued board with no room for the hand ends the game.
TEST(SavedGameStart, AContinuedBoardWithNoRoomEndsTheGameAndDeletesTheSave) {
  SavedGameFolder saved;
  json doc = GoodSave();
  doc["cells"] = json::array();
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      if (x != y) doc["cells"].push_back({{"x", x}, {"y", y}, {"colour", "blue"}});
    }
  }
  saved.Write(doc.dump());
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;
  game.playButton->Click();
  launch.Frames(1);
  ASSERT_EQ(launch.OccupiedCells(), 90);
  EXPECT_FALSE(Tarvix::IsOpen(game.gameOverPanel));
  launch.Frames(35);  // the search runs half a second after Continue
  EXPECT_TRUE(Tarvix::IsOpen(game.gameOverPanel));
  EXPECT_EQ(game.NumOfDeaths(), 1);
  EXPECT_FALSE(fs::exists(saved.File()));
}

// With a main document the board is built a second after the first frame; a
// press on Play before that continues the saved game once it is.
TEST(SavedGameStart, PlayPressedBeforeTheBoardIsBuiltContinuesTheSavedGame) {
  SavedGameFolder saved;
  saved.Write(GoodSave().dump());
  platform::Preferences(saved.Data() / "preferences.json")
      .SetString("TarvixmainJsonDataText", R"({"mainData": {"devGameName": "Tarvix"}})");
  Launch launch(saved.Data());
  Tarvix& game = *launch.game;
  ASSERT_TRUE(game.gameSlots.empty()) << "set-up: the board waits for the game values";
  game.playButton->Click();
  launch.Frames(60);
  ASSERT_EQ(game.gameSlots.size(), 10u);
  EXPECT_EQ(game.score, 40);
  EXPECT_EQ(launch.OccupiedCells(), 2);
  EXPECT_TRUE(fs::exists(saved.File()));
}

}  // namespace
}  // namespace tarvix
