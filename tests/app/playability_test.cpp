// What a player notices in the first minute: blocks easy to take and held by
// their middle, a preview that says whether a drop works, a score that is seen
// to grow, a game-over panel that says why, and a shipped example that runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace tarvix {
namespace {

using test::Carry;
using test::Cells;
using test::HandBlockPosition;
using test::json;
using test::Num;
using test::RunResult;
using test::Scenario;
using test::SoundsOf;

namespace fs = std::filesystem;

Scenario SeedFive() {
  Scenario s;
  s.seed = test::kSeedWithSingleUnit;
  return s;
}

Cells CellsOf(const json& list) {
  Cells cells;
  for (const json& c : list) cells.insert({c.at(0).get<int>(), c.at(1).get<int>()});
  return cells;
}

// ---- Taking a block ----

// The single unit is drawn about half a cell wide in the hand; its slot's whole
// third of the shelf takes the press. Outside the shelf nothing is taken.
TEST(PlayabilityGrab, APressAnywhereOnASlotsThirdOfTheShelfTakesItsBlock) {
  const json hand = SeedFive().Hand();
  ASSERT_EQ(hand.at(0)["variant"], test::kUnitVariant) << "the scenario was written for seed 5's hand";
  const double sx = hand[0]["slot"][0].get<double>(), sy = hand[0]["slot"][1].get<double>();
  struct Case {
    const char* name;
    double dx, dy;
    bool takes;
  };
  const Case cases[] = {
      {"1.2 cells to the right of its centre", 1.2, 0.0, true},
      {"1.2 cells to the left", -1.2, 0.0, true},
      {"1.2 cells above", 0.0, 1.2, true},
      {"1.2 cells below", 0.0, -1.2, true},
      {"above the shelf, between it and the board", 0.0, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = SeedFive().Play("0.1 click playButton\n0.5 down " + Num(sx + c.dx) + " " + Num(sy + c.dy) +
                                          "\n0.7 dump held\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json& block = run.At("held")["hand"][0];
    EXPECT_EQ(block["draggable"], c.takes);
    EXPECT_EQ(block["holderScale"], c.takes ? 1.0 : 0.55);
    EXPECT_EQ(SoundsOf(run.state, "pickingSFX").size(), c.takes ? 1u : 0u);
  }
}

// Once its block has landed, a slot's third of the shelf is no longer a way to
// take that block off the board.
TEST(PlayabilityGrab, ALandedBlockCannotBeTakenThroughItsSlot) {
  const json hand = SeedFive().Hand();
  const double sx = hand[0]["slot"][0].get<double>(), sy = hand[0]["slot"][1].get<double>();
  const RunResult run = SeedFive().Play("0.1 click playButton\n" + Carry(0.5, {sx, sy}, 4, 4) +  // lands at 0.8
                                        "1.5 down " + Num(sx + 1.2) + " " + Num(sy) + "\n"
                                        "1.6 move 6 2\n"
                                        "1.8 up 6 2\n"
                                        "2.0 dump after\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& after = run.At("after");
  EXPECT_EQ(after["hand"][0]["placed"], true);
  EXPECT_TRUE(test::IsOccupied(after, 4, 4)) << "the block stays where it landed";
  EXPECT_EQ(test::OccupiedCells(after), 1);
  EXPECT_EQ(SoundsOf(after, "pickingSFX").size(), 1u);
}

// A game continued from its save deals its hand its own way; its slots take
// presses all the same.
TEST(PlayabilityGrab, AContinuedGameTakesPressesOnItsSlotsToo) {
  test::TempFolder folder;
  auto launch = [&](const std::string& name, const std::string& script, std::optional<double> runFor) {
    test::WriteTextFile(folder.Path() / (name + ".txt"), script);
    app::RunnerOptions options;
    options.host.seed = test::kSeedWithSingleUnit;
    options.host.dataDir = (folder.Path() / "data").string();
    options.runFor = runFor;
    options.scriptFile = (folder.Path() / (name + ".txt")).string();
    options.dumpFile = (folder.Path() / (name + ".json")).string();
    std::ostringstream out, err;
    EXPECT_EQ(app::RunHeadless(options, out, err), 0) << err.str();
    return test::ReadJsonFile(options.dumpFile);
  };
  const json first = launch("first", "0.1 click playButton\n0.3 drag 1 4 4\n", 1.5);  // saved once the drop settles
  const double sx = first["hand"][0]["slot"][0].get<double>(), sy = first["hand"][0]["slot"][1].get<double>();
  const json second =
      launch("second", "0.1 click playButton\n0.5 down " + Num(sx + 1.2) + " " + Num(sy) + "\n", 0.7);
  ASSERT_TRUE(test::LogTimes(second, "saved game continued").size() == 1) << "set-up: the game is continued";
  EXPECT_EQ(second["hand"][0]["draggable"], true);
}

// The hand: every block template lies centred on its slot, its own position on
// the unit nearest its middle (so the finger sits under the middle of what it
// holds), and small enough to stay inside its third of the shelf with room to spare.
TEST(PlayabilityGrab, EveryBlockIsCentredInItsSlotAndFitsItsThirdOfTheShelf) {
  const fs::path assets = TARVIX_ASSET_DIR;
  const json game = test::ReadJsonFile(assets / "templates" / "tarvix_game.json");
  const json& slots = game.at("children").at(3).at("children");
  const double third = slots.at(1).at("position").at(0).get<double>() - slots.at(0).at("position").at(0).get<double>();
  constexpr double kShelfHeight = 3.4, kMargin = 0.25;
  for (const auto& file : fs::directory_iterator(assets / "templates" / "blocks")) {
    SCOPED_TRACE(file.path().filename().string());
    const json block = test::ReadJsonFile(file.path());
    const double scale = block.at("scale").at(0).get<double>();
    const json& own = block.at("children").at(0);
    EXPECT_EQ(own.at("components").at(0).at("startScale").at(0).get<double>(), scale) << "dealt at hand size";
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, sumX = 0, sumY = 0;
    std::vector<std::pair<double, double>> units;
    for (const json& u : own.at("children")) {
      const double x = u.at("position").at(0).get<double>(), y = u.at("position").at(1).get<double>();
      units.push_back({x, y});
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      sumX += x, sumY += y;
    }
    const double cx = sumX / units.size(), cy = sumY / units.size();
    double nearest = 1e9;
    for (const auto& [x, y] : units) nearest = std::min(nearest, std::hypot(x - cx, y - cy));
    EXPECT_NEAR(std::hypot(cx, cy), nearest, 1e-9) << "the own position is on the unit nearest the middle";
    const double px = own.at("position").at(0).get<double>(), py = own.at("position").at(1).get<double>();
    EXPECT_NEAR(px + (minX + maxX) / 2, 0.0, 1e-9) << "centred across its slot";
    EXPECT_NEAR(py + (minY + maxY) / 2, 0.0, 1e-9) << "centred up and down";
    EXPECT_LE((maxX - minX + 1) * scale, third - 2 * kMargin);
    EXPECT_LE((maxY - minY + 1) * scale, kShelfHeight - 2 * kMargin);
  }
}

// ---- The preview ----

// Seed 5's L, units (0,0) (1,0) (0,1). Row 0 is filled but for (4,0) and (5,0);
// the ghost and the glow show only where the whole L would land, the glow only
// on the lines it would complete.
TEST(PlayabilityPreview, GhostAndLineGlowShowExactlyWhenTheBlockFits) {
  Cells rowZero;
  for (int x = 0; x < 10; ++x) {
    if (x != 4 && x != 5) rowZero.insert({x, 0});
  }
  Cells rowZeroWhole = rowZero;
  rowZeroWhole.insert({4, 0});
  rowZeroWhole.insert({5, 0});
  struct Case {
    const char* name;
    int cx, cy;
    bool fits;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"completes row 0", 4, 0, true, {0}},
      {"fits, completes nothing", 4, 4, true, {}},
      {"one unit over a filled cell", 3, 0, false, {}},
      {"hanging off the right edge", 9, 4, false, {}},
  };
  const test::Point l = HandBlockPosition(1, test::kLVariant);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string x = Num(c.cx), y = Num(c.cy - test::kHeldAbove);
    const RunResult run = SeedFive().Play("0.1 click playButton\n" + test::FillCells(0.2, rowZero) + "0.5 down " +
                                          Num(l.x) + " " + Num(l.y) + "\n0.7 move " + x + " " + y +
                                          "\n0.75 dump held\n0.8 up " + x + " " + y + "\n0.85 dump dropped\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));
    const json& held = run.At("held");
    const json& preview = held["preview"];
    ASSERT_TRUE(preview.is_object()) << held;
    EXPECT_EQ(preview["fits"], c.fits);
    EXPECT_EQ(preview["cell"], json::array({c.cx, c.cy}));
    EXPECT_EQ(preview["rows"].get<std::vector<int>>(), c.rows);
    EXPECT_TRUE(preview["cols"].empty());
    EXPECT_EQ(preview["ghost"], c.fits ? json::array({c.cx, c.cy}) : json(nullptr));
    EXPECT_EQ(CellsOf(held["glow"]), c.rows.empty() ? Cells{} : rowZeroWhole);
    EXPECT_EQ(held["hand"][1]["dimmed"], !c.fits) << "the held block is dimmed where it cannot go";
    EXPECT_FALSE(test::MarkersOf(held).empty()) << "the markers stay as they were";

    const json& dropped = run.At("dropped");
    EXPECT_TRUE(dropped["preview"].is_null());
    EXPECT_TRUE(dropped["glow"].empty());
    EXPECT_EQ(dropped["hand"][1]["dimmed"], false);
  }
}

// A hand block that fits nowhere is dimmed, and brightens when clearing makes room.
TEST(PlayabilityPreview, AHandBlockThatFitsNowhereIsDimmed) {
  // Every other cell of the board filled, in a checkerboard: no two free cells
  // touch, so only the single unit fits. Then row 0 and column 9 are left to clear.
  Cells board;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      if ((x + y) % 2 == 0) board.insert({x, y});
    }
  }
  const RunResult run = SeedFive().Play("0.1 click playButton\n" + test::FillCells(0.2, board) + "0.3 dump crowded\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& hand = run.At("crowded")["hand"];
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.At("crowded")));
  EXPECT_EQ(hand[0]["fitsSomewhere"], true);
  EXPECT_EQ(hand[0]["dimmed"], false);
  for (int slot : {1, 2}) {
    EXPECT_EQ(hand[slot]["fitsSomewhere"], false) << slot;
    EXPECT_EQ(hand[slot]["dimmed"], true) << slot;
  }
  const json start = SeedFive().Hand();
  for (const json& entry : start) {
    EXPECT_EQ(entry["fitsSomewhere"], true);
    EXPECT_EQ(entry["dimmed"], false);
  }
}

// ---- Scoring and the end of a game ----

// A drop that clears a line: the label counts from 0 to 10 over about 0.3 s
// and a "+10" rises from the line for a while.
TEST(PlayabilityScore, TheScoreCountsUpAndTheGainRisesFromTheLine) {
  Cells rowZero;
  for (int x = 1; x < 10; ++x) rowZero.insert({x, 0});
  std::string dumps;
  for (int i = 0; i <= 8; ++i) dumps += Num(0.82 + 0.05 * i) + " dump t" + std::to_string(i) + "\n";
  const RunResult run = SeedFive().Play("0.1 click playButton\n" + test::FillCells(0.2, rowZero) +
                                        Carry(0.5, HandBlockPosition(0, test::kUnitVariant), 0, 0) +  // drop at 0.8
                                        dumps + "2.0 dump late\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.At("t0")["score"], 10);
  int last = -1;
  for (int i = 0; i <= 8; ++i) {
    const json& s = run.At("t" + std::to_string(i));
    const int shown = std::stoi(s["scoreText"].get<std::string>());
    EXPECT_GE(shown, last) << "t" << i;
    last = shown;
    if (i <= 4) {
      EXPECT_EQ(s["gain"], "+10") << "t" << i;
    }
  }
  EXPECT_LT(std::stoi(run.At("t2")["scoreText"].get<std::string>()), 10) << "still counting 0.1 s after";
  EXPECT_EQ(run.At("t7")["scoreText"], "10") << "done within about 0.3 s";
  EXPECT_TRUE(run.At("late")["gain"].is_null());
}

// Seed 5's game ends at 2.5 s with a score of 10.
TEST(PlayabilityGameOver, ThePanelSaysNoMoreMovesAndWhetherTheBestWasBeaten) {
  for (const int best : {0, 5, 10, 100}) {
    SCOPED_TRACE(best);
    Scenario scenario = SeedFive();
    if (best > 0) scenario.dataFiles["preferences.json"] = R"({"ints": {"TarvixBestScore": )" + std::to_string(best) + "}}";
    const RunResult run = scenario.Play(test::GameOverScript() + "3.0 dump over\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json& over = run.At("over");
    ASSERT_EQ(over["screens"]["gameOver"], true);
    ASSERT_EQ(over["score"], 10);
    const std::vector<std::string> texts = over["gameOverTexts"].get<std::vector<std::string>>();
    auto shows = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(shows("No more moves")) << over["gameOverTexts"];
    EXPECT_EQ(shows("New best!"), best < 10) << over["gameOverTexts"];
  }
}

// ---- Pausing on a desktop ----

// The play screen's pause button opens the pause screen as the back key does in
// play; going home from there keeps a score that beat the best.
TEST(PlayabilityPause, ThePauseButtonPausesAndHomeFromPauseKeepsTheBest) {
  Cells rowZero;
  for (int x = 1; x < 10; ++x) rowZero.insert({x, 0});
  const std::string script = "0.1 click playButton\n0.15 dump playing\n" + test::FillCells(0.2, rowZero) +
                             Carry(0.5, HandBlockPosition(0, test::kUnitVariant), 0, 0) +  // 10 points at 0.8
                             "1.2 click pauseButton\n1.3 dump paused\n1.4 click homeFromPauseButton\n1.5 dump home\n";
  for (const auto& [stored, kept] : {std::pair{0, 10}, std::pair{5, 10}, std::pair{100, 100}}) {
    SCOPED_TRACE(stored);
    Scenario scenario = SeedFive();
    if (stored > 0) scenario.dataFiles["preferences.json"] = R"({"ints": {"TarvixBestScore": )" + std::to_string(stored) + "}}";
    const RunResult run = scenario.Play(script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.At("playing")["pauseButton"], true);
    const json& paused = run.At("paused");
    ASSERT_EQ(paused["score"], 10);
    EXPECT_EQ(paused["screens"]["pause"], true);
    EXPECT_EQ(paused["timeScale"], 0.0);
    EXPECT_EQ(paused["pauseButton"], false) << "only on the play screen";
    const json& home = run.At("home");
    EXPECT_EQ(home["screens"]["home"], true);
    EXPECT_EQ(home["pauseButton"], false);
    EXPECT_EQ(home["numOfDeaths"], 0) << "still no game over";
    EXPECT_EQ(run.preferences["ints"]["TarvixBestScore"], kept);
  }
}

// ---- Setting up a board ----

// `fill` takes one of the game's block colours by name (blue, green, purple,
// red, yellow: indexes 0 to 4); without one it fills in the first.
TEST(PlayabilityFill, FillTakesABlockColour) {
  const RunResult run = SeedFive().Play("0.1 fill 0 0 2 1 red\n0.1 fill 0 1 1 1\n0.1 fill 9 9 1 1 yellow\n0.2 dump set\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> colours = run.At("set")["boardColours"].get<std::vector<std::string>>();
  EXPECT_EQ(colours.at(0), ".........4");
  EXPECT_EQ(colours.at(8), "0.........");
  EXPECT_EQ(colours.at(9), "33........");

  const RunResult unknown = SeedFive().Play("0.1 fill 0 0 1 1 pink\n0.2 dump set\n");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no block colour \"pink\" (blue, green, purple, red, yellow)"), std::string::npos)
      << unknown.err;
  const RunResult extra = SeedFive().Play("0.1 fill 0 0 1 1 red red\n");
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("fill takes 4 or 5 arguments, not 6"), std::string::npos) << extra.err;
}

// ---- The shipped example ----

TEST(PlayabilityExample, TheExampleScriptClearsALine) {
  std::ifstream in(fs::path(TARVIX_ASSET_DIR).parent_path() / "examples" / "play.txt");
  ASSERT_TRUE(in) << "examples/play.txt";
  std::stringstream text;
  text << in.rdbuf();
  Scenario scenario;
  scenario.seed = 7;  // as the example says to run it
  const RunResult run = scenario.Play(text.str());
  ASSERT_EQ(run.status, 0) << run.err;
  const json& before = run.At("before-the-clear.json");
  EXPECT_EQ(test::BoardOf(before).at(9), "########..");
  EXPECT_EQ(before["score"], 0);
  const json& after = run.At("after-the-clear.json");
  EXPECT_EQ(test::BoardOf(after).at(9), "..........");
  EXPECT_EQ(after["score"], 10);
}

}  // namespace
}  // namespace tarvix
