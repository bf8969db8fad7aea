// The scene's side of the board: slots show cells of the game's BoardState, the
// board lists and the blocks' routines hold weak references, and nothing reads a
// game or a slot that is gone.
#include <gtest/gtest.h>

#include "../platform/test_engine.h"
#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/grid_column.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::SceneObject;

// A game that does nothing but hold a board; it clears no reference to itself
// when it goes, so what reads it must notice by itself.
class TestHost : public platform::ComponentOf<TestHost>, public BlockHost {
 public:
  static constexpr std::string_view kTypeName = "TestHost";
  BoardState board;
  std::vector<GridColumn> columns = std::vector<GridColumn>(kBoardSize);
  std::optional<std::vector<platform::ObjectRef>> hand;
  int sounds = 0;

  BoardState& GameBoard() override { return board; }
  std::span<const GridColumn> GameSlots() const override { return columns; }
  BoardState::Colour ColourOf(const platform::Sprite*) const override { return 0; }
  void PlayBlockSound(BlockSound) override { ++sounds; }
  void CountPlacedBlock() override {}
  void HandBlockLanded() override {}
  void ShowLineCount(int) override {}
  void ScoreDrop(int) override {}
  bool HandDealt() const override { return true; }
  const std::optional<std::vector<platform::ObjectRef>>& HandObjects() const override { return hand; }
  void EndGame() override {}
};

struct BoardViews : ::testing::Test {
  test::TestEngine te;
  SceneObject* hostObject = te.GetScene().CreateObject("game");
  TestHost* host = hostObject->AddComponent<TestHost>();

  // A slot for every cell, bound to the host's board the way the game builds it.
  void Build() {
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        auto* slot = te.GetScene().CreateObject("cell", hostObject)->AddComponent<Slot>();
        slot->empty.Bind(BlockHostRef(host), {x, y});
        host->columns[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)] = slot;
      }
    }
  }
};

TEST_F(BoardViews, SlotsShowTheBoardsCellsBothWays) {
  Build();
  Slot* s = SlotAt(host->columns, 3, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->empty) << "a slot before its first frame shows its cell occupied";
  EXPECT_FALSE(host->board.IsFree(3, 7));
  te.Step();  // every slot's first frame frees its cell
  EXPECT_EQ(host->board, BoardState()) << "the whole board is free";
  host->board.SetFree(3, 7, false);
  EXPECT_FALSE(s->empty) << "the slot reads the board";
  s->empty = true;
  EXPECT_TRUE(host->board.IsFree(3, 7)) << "and writes it";
  EXPECT_EQ(SlotAt(host->columns, 3, 8)->empty, true);
  EXPECT_EQ(SlotAt(host->columns, 10, 0), nullptr);
  EXPECT_EQ(SlotAt(host->columns, 0, -1), nullptr);
}

TEST_F(BoardViews, ReferencesReadNoneOnceTheirTargetIsGone) {
  Build();
  BlockHost::SetCurrent(te.engine, host);
  EXPECT_EQ(BlockHost::Current(te.engine), host);
  Slot* s = SlotAt(host->columns, 0, 0);
  SceneObject* cell = &s->Object();
  te.GetScene().Destroy(cell);
  te.Step();
  EXPECT_EQ(SlotAt(host->columns, 0, 0), nullptr) << "the board list holds a weak reference";

  te.GetScene().Destroy(hostObject);
  te.Step();
  EXPECT_EQ(BlockHost::Current(te.engine), nullptr) << "the game is gone though nobody said so";
}

// A row being cleared when the game goes ends at its next step instead of
// reading the game or its slots.
TEST_F(BoardViews, AClearingRoutineEndsWhenTheGameGoes) {
  Build();
  BlockHost::SetCurrent(te.engine, host);
  te.Step();
  for (int x = 0; x < kBoardSize; ++x) host->board.SetFree(x, 0, false);
  SceneObject* blockObject = te.GetScene().CreateObject("block");
  auto* block = blockObject->AddComponent<BlockParent>();
  te.Step();
  block->StartRoutine(block->RowDestroy(0));
  EXPECT_EQ(host->sounds, 1);
  te.Step(3);  // a few cells freed, one every 0.025 s
  EXPECT_TRUE(host->board.IsFree(0, 0));
  EXPECT_FALSE(host->board.IsFree(9, 0));
  te.GetScene().Destroy(hostObject);
  te.Step(30);  // the rest of the row's steps come and go with no game to read
  EXPECT_EQ(BlockHost::Current(te.engine), nullptr);
}

}  // namespace
}  // namespace tarvix
