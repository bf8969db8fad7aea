// The position that ended a game stays in sight under the game-over panel,
// dimmed, until Restart or Home; the board itself is emptied at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "board/board_state.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/sprite_renderer.h"
#include "scene_run.h"

namespace tarvix {
namespace {

using test::Cells;

Cells Occupied(const BoardState& board) {
  Cells cells;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (!board.IsFree(x, y)) cells.insert({x, y});
    }
  }
  return cells;
}

struct Drawn {
  Cells cells;
  bool allDimmed = true;
};

// The block colours drawn on the board's cells in this frame, as the renderer gets them.
Drawn BlockColoursOnTheBoard(Tarvix& game) {
  Drawn drawn;
  for (const platform::SpriteRenderer* r : platform::WorldSprites(game.GetEngine().GetScene())) {
    if (std::find(game.ColourSprites.begin(), game.ColourSprites.end(), r->sprite) == game.ColourSprites.end()) continue;
    const platform::Vec3 at = r->Object().WorldPosition();
    const int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
    if (!IsOnBoard(x, y) || std::abs(at.x - x) > 0.01f || std::abs(at.y - y) > 0.01f) continue;  // the hand
    drawn.cells.insert({x, y});
    drawn.allDimmed = drawn.allDimmed && (r->colour & 0xffffff00u) != 0xffffff00u;
  }
  return drawn;
}

TEST(FinalBoard, IsSeenDimmedUnderThePanelUntilTheNextGameStarts) {
  for (const char* button : {"restartButton", "homeButton"}) {
    SCOPED_TRACE(button);
    test::SceneRun run(test::kSeedWithSingleUnit, test::GameOverScript());
    Tarvix& game = run.Game();
    Cells last;
    ASSERT_TRUE(run.RunUntil(
        [&] {
          if (Tarvix::IsOpen(game.gameOverPanel)) return true;
          last = Occupied(game.boardState);
          return false;
        },
        test::kGameOverTime + 1.0))
        << "set-up: the game never ended";
    ASSERT_GT(last.size(), 80u) << "set-up: a nearly full board";
    EXPECT_TRUE(Occupied(game.boardState).empty()) << "the model empties the board at game over";

    run.Frame();  // the blocks themselves went at the end of the game-over frame
    const Drawn shown = BlockColoursOnTheBoard(game);
    EXPECT_EQ(shown.cells, last) << "the final position, cell for cell";
    EXPECT_TRUE(shown.allDimmed);

    run.Run(2.0);
    EXPECT_EQ(BlockColoursOnTheBoard(game).cells, last) << "it stays while the panel does";

    ASSERT_TRUE(game.ButtonField(button)->Click());
    run.Frame();
    EXPECT_FALSE(Tarvix::IsOpen(game.gameOverPanel));
    EXPECT_TRUE(BlockColoursOnTheBoard(game).cells.empty()) << "the next game starts on an empty board";
  }
}

}  // namespace
}  // namespace tarvix
