// The cue under a held block, in the game as built from its own content: the
// free cells under the units show their markers, and where the whole block
// cannot land those markers are drawn as refused, never as a landing spot.
#include <gtest/gtest.h>

#include <algorithm>

#include "../controller/booted_game.h"
#include "board/block_parent.h"
#include "board/grid_column.h"
#include "board/slot.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix {
namespace {

using platform::Vec3;

struct HeldBlock {
  test::BootedGame g;
  BlockParent* block = nullptr;
  Vec3 lowest{}, highest{};  // the corners of the block's unit offsets

  HeldBlock() {
    test::BootedGame::Click(g.game->playButton);
    g.Frames(2);
    // The hand block with the most units: one that can hang half off the board.
    for (const platform::ObjectRef& holder : g.game->HandObjects().value()) {
      auto* b = holder.Get() ? holder.Get()->GetComponentInChildren<BlockParent>() : nullptr;
      if (b && (!block || b->UnitOffsets().size() > block->UnitOffsets().size())) block = b;
    }
    if (!block || block->UnitOffsets().size() < 2) throw std::runtime_error("no hand block of two units or more");
    lowest = highest = block->UnitOffsets().front();
    for (const Vec3& d : block->UnitOffsets()) {
      lowest = {std::min(lowest.x, d.x), std::min(lowest.y, d.y), 0};
      highest = {std::max(highest.x, d.x), std::max(highest.y, d.y), 0};
    }
    // Pressed on a unit, then held until the pick-up is over and it follows the pointer.
    Push(platform::InputEventType::PointerDown, block->UnitPositions().front());
    g.Frames(12);
  }

  void Push(platform::InputEventType type, Vec3 world) {
    const platform::Camera* camera = g.Engine().MainCamera();
    g.backend.Push({type, camera->WorldToScreen(world, g.Engine().Screen())});
  }
  // Carries the block until its own position is over the cell (the pointer is below it).
  void HoldOver(int x, int y) {
    Push(platform::InputEventType::PointerMove, {float(x), float(y) - block->yPosOffset, 0});
    g.Frames(2);
  }
};

TEST(RefusedPreview, MarkersUnderABlockThatCannotLandAreDrawnAsRefused) {
  HeldBlock h;
  const platform::Sprite* refused = h.g.Engine().Assets().FindSprite("marker refused");
  ASSERT_NE(refused, nullptr) << "the game's content has the refused marker";
  const bool wide = h.highest.x > h.lowest.x;
  // The block's own cell for each place; the cell under its first unit there.
  const int fitX = 4 - int(h.lowest.x), fitY = 4 - int(h.lowest.y);
  const Vec3 first = h.block->UnitOffsets().front();
  const Cell underFirst{fitX + int(first.x), fitY + int(first.y)};
  struct Case {
    const char* name;
    int x, y;
    bool occupyUnderFirst;
    bool fits;
  };
  const Case cases[] = {
      {"over free cells", fitX, fitY, false, true},
      // Its far units past the right (or top) edge, the others over free cells.
      {"half off the board", wide ? 10 - int(h.highest.x) : fitX, wide ? fitY : 10 - int(h.highest.y), false, false},
      {"one unit over an occupied cell", fitX, fitY, true, false},
      {"back over free cells", fitX, fitY, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.g.game->GameBoard().SetFree(underFirst.x, underFirst.y, !c.occupyUnderFirst);
    h.HoldOver(c.x, c.y);
    ASSERT_TRUE(h.block->preview.has_value());
    ASSERT_EQ(h.block->preview->fits, c.fits);
    int shown = 0, landing = 0;
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        const Slot* s = SlotAt(h.g.game->GameSlots(), x, y);
        const platform::SceneObject* marker = s->MarkerObject.Get();
        if (!marker || !marker->ActiveSelf()) continue;
        ++shown;
        const auto* look = marker->GetComponent<platform::SpriteRenderer>();
        ASSERT_NE(s->landingLook, refused);
        landing += look->sprite == s->landingLook && look->colour == 0xffffffffu;
        if (!c.fits) {
          EXPECT_EQ(look->sprite, refused) << "marker at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(shown, 0) << "the free cells under its units show their markers";
    EXPECT_EQ(landing, c.fits ? shown : 0) << "markers that look like a landing spot";
    EXPECT_EQ(h.block->ShownGhost() != nullptr, c.fits);
  }
}

}  // namespace
}  // namespace tarvix
