// The game-over search a block runs half a second after its drop: every
// unplaced hand block at every free cell; the game ends when none fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../platform/test_engine.h"
#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/grid_column.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::ObjectRef;
using platform::Vec3;
using Offsets = std::vector<std::pair<int, int>>;
using Rows = std::vector<std::string>;  // row 9 first, '#' occupied

// A game with a plain board and a hand of blocks in a test engine. It is a
// component (on no object), so that blocks reach it through a weak reference.
class FakeGame final : public platform::Component, public BlockHost {
 public:
  explicit FakeGame(const Rows& rows) : columns_(kBoardSize) {
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        board_.SetFree(x, y, rows.at(static_cast<std::size_t>(kBoardSize - 1 - y)).at(static_cast<std::size_t>(x)) != '#');
      }
    }
    SetCurrent(te.engine, this);
  }
  ~FakeGame() override { Withdraw(te.engine, this); }
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  std::string_view TypeName() const override { return "FakeGame"; }
  std::unique_ptr<platform::Component> Clone() const override { return nullptr; }

  // A hand block as dealt: a holder at hand size below the board, the block
  // under it, its units under the block.
  BlockParent* Deal(const Offsets& units, bool placed = false) {
    platform::Scene& scene = te.GetScene();
    platform::SceneObject* holder = scene.CreateObject("Holder");
    holder->SetWorldPosition({0.5f + 4.0f * static_cast<float>(hand->size()), -3.2f, 0.0f});
    holder->SetLocalScale({0.65f, 0.65f, 1.0f});
    platform::SceneObject* block = scene.CreateObject("Block", holder);
    block->SetLocalPosition({-0.5f, -0.5f, 0.0f});
    for (auto [x, y] : units) {
      platform::SceneObject* unit = scene.CreateObject("Unit", block);
      unit->SetLocalPosition({static_cast<float>(x), static_cast<float>(y), 0.0f});
      unit->AddComponent<BlockUnit>();
    }
    auto* b = block->AddComponent<BlockParent>();
    b->placed = placed;
    hand->emplace_back(holder);
    te.Step();  // the block's first frame gathers its units
    return b;
  }

  // Starts the search of `searcher` and runs it to its end.
  void Search(BlockParent& searcher) {
    searcher.StartRoutine(searcher.EmptySlotChecking());
    te.Step(31);
  }

  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const auto& line : te.engine.GetLog().History()) texts.push_back(line.text);
    return texts;
  }

  BoardState& GameBoard() override { return board_; }
  std::span<const GridColumn> GameSlots() const override { return columns_; }
  BoardState::Colour ColourOf(const platform::Sprite*) const override { return 0; }
  void PlayBlockSound(BlockSound) override {}
  void CountPlacedBlock() override {}
  void HandBlockLanded() override {}
  void ShowLineCount(int) override {}
  void ScoreDrop(int) override {}
  bool HandDealt() const override { return true; }
  const std::optional<std::vector<ObjectRef>>& HandObjects() const override { return hand; }
  void EndGame() override { ++endings; }

  test::TestEngine te;
  std::optional<std::vector<ObjectRef>> hand = std::vector<ObjectRef>{};
  int endings = 0;

 private:
  BoardState board_;
  std::vector<GridColumn> columns_;  // no cell views: the search reads the board only
};

// Full but for the diagonal and the given cells. The diagonal alone has no two
// free cells side by side.
Rows Diagonal(std::vector<std::pair<int, int>> alsoFree = {}) {
  Rows rows(kBoardSize, std::string(kBoardSize, '#'));
  for (int i = 0; i < kBoardSize; ++i) alsoFree.emplace_back(i, i);
  for (auto [x, y] : alsoFree) rows[static_cast<std::size_t>(kBoardSize - 1 - y)][static_cast<std::size_t>(x)] = '.';
  return rows;
}

std::string Show(Vec3 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

const Offsets kUnit = {{0, 0}};
const Offsets kAcross = {{0, 0}, {1, 0}};
const Offsets kUpright = {{0, 0}, {0, 1}};
const Offsets kSquare3 = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};

TEST(BlockSearch, EndsTheGameOnlyWhenNoUnplacedBlockFitsAnywhere) {
  struct Case {
    const char* name;
    Rows board;
    std::vector<std::pair<Offsets, bool>> hand;  // shape, placed
    bool ends;
  };
  const Case cases[] = {
      {"a pair across fits a free pair across", Diagonal({{7, 2}, {8, 2}}), {{kAcross, false}}, false},
      {"but an upright pair does not", Diagonal({{7, 2}, {8, 2}}), {{kUpright, false}}, true},
      {"pairs do not fit between single cells", Diagonal(), {{kAcross, false}, {kUpright, false}}, true},
      {"the only fit is at the first cell tried", Diagonal({{1, 0}}), {{kAcross, false}}, false},
      {"the only fit is in the last column", Diagonal({{9, 8}}), {{kUpright, false}}, false},
      {"a later block of the hand fits", Diagonal({{9, 8}}), {{kSquare3, false}, {kUpright, false}}, false},
      {"an earlier block of the hand fits", Diagonal({{9, 8}}), {{kUpright, false}, {kSquare3, false}}, false},
      {"a placed block is not tried", Diagonal(), {{kUnit, true}, {kAcross, false}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGame game(c.board);
    std::vector<BlockParent*> blocks;
    for (const auto& [shape, placed] : c.hand) blocks.push_back(game.Deal(shape, placed));
    game.Search(*blocks.front());
    EXPECT_EQ(game.endings, c.ends ? 1 : 0);
    const std::vector<std::string> log = game.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Check is Over"), 1) << "logged at the end of every search";
  }
}

// The trial moves are never drawn: a block is where it was, at the size it had.
// Every tried block is put back where it was and left at hand size, also one the
// player is holding (the next drag event, or the drop, restores its full size).
TEST(BlockSearch, PutsEveryTriedBlockBackAtHandSize) {
  struct Case {
    const char* name;
    float holderScale;
  };
  for (const Case& c : {Case{"resting in the hand", 0.65f}, Case{"held by the player", 1.0f}}) {
    SCOPED_TRACE(c.name);
    FakeGame game(Diagonal());  // nothing fits: every free cell is tried
    BlockParent* searcher = game.Deal(kUnit, /*placed=*/true);
    BlockParent* tried = game.Deal(kAcross);
    platform::SceneObject* holder = tried->Object().Parent();
    holder->SetLocalScale({c.holderScale, c.holderScale, 1.0f});
    tried->Object().SetWorldPosition({4.2f, 1.7f, 0.0f});
    const Vec3 place = tried->Object().LocalPosition();

    game.Search(*searcher);
    ASSERT_EQ(game.endings, 1) << "set-up";
    EXPECT_TRUE(holder->LocalScale() == searcher->startScale) << Show(holder->LocalScale());
    EXPECT_TRUE(tried->Object().LocalPosition() == place)
        << Show(tried->Object().LocalPosition()) << " instead of " << Show(place);
  }
}

TEST(BlockSearch, ABlockWithNoUnitsListedGathersThemAndLogsTheirCount) {
  FakeGame game(Diagonal({{7, 2}, {8, 2}}));
  BlockParent* searcher = game.Deal(kUnit, /*placed=*/true);
  BlockParent* empty = game.Deal(kAcross);
  empty->units.clear();

  game.Search(*searcher);
  const std::vector<std::string> log = game.LogTexts();
  EXPECT_EQ(std::count(log.begin(), log.end(), "New count of units2"), 1) << testing::PrintToString(log);
  EXPECT_EQ(empty->units.size(), 2u);
  EXPECT_EQ(game.endings, 0) << "the gathered units are what is tried";
}

}  // namespace
}  // namespace tarvix
