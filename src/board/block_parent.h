// One block of the hand: a component whose subtree holds the units. It sits
// directly under its holder, the object dealt from a block template, whose
// scale is the block's size.
#pragma once

#include <optional>
#include <vector>

#include "board/board_state.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/widgets/pointer.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix {

class BlockHost;
class BlockUnit;
class Slot;

// Whether the cell's glow for a line the held block would complete is showing.
bool ShowsLineGlow(const Slot& slot);

class BlockParent : public platform::ComponentOf<BlockParent>,
                    public platform::PointerDownHandler,
                    public platform::DragHandler,
                    public platform::PointerUpHandler,
                    public platform::EndDragHandler {
 public:
  static constexpr std::string_view kTypeName = "BlockParent";

  bool draggable = false;
  bool placed = false;
  std::vector<platform::Ref<BlockUnit>> units;
  bool canFit = false;                          // declared, read by no operation
  platform::Vec3 startPos{};                    // world position on the first frame; read by no operation
  platform::Vec3 localPos{};                    // position relative to the holder, to return to the hand
  platform::Vec3 startScale{0.65f, 0.65f, 1.0f};
  std::vector<int> ColoumnXs;
  std::vector<Cell> markerOnSlots;              // cells under the units at the last drag event
  std::vector<Cell> markerOffSlots;             // declared, read by no operation
  std::vector<int> rowYs;
  bool isGameOver = false;
  platform::ObjectRef parentTransform;          // the holder
  float scaleDuration = 0.1f;
  float moveDuration = 0.25f;                   // declared, read by no operation
  float yPosOffset = 2.0f;
  std::vector<platform::Ref<platform::SpriteRenderer>> colourSprites;
  int blockUnitsCount = 0;                      // number of units on the first frame; read by no operation

  // What the held block would do if it were dropped now, as the last drag
  // event found it; none while the block is not being dragged.
  struct Preview {
    bool fits = false;
    Cell cell;               // the cell its own position would land on
    std::vector<int> rows;   // rows and columns the drop would complete
    std::vector<int> cols;
  };
  std::optional<Preview> preview;
  // Whether this block, from the hand, could land anywhere on the board now;
  // kept by the hand shade. A hand block that fits nowhere is drawn dimmed.
  bool fitsSomewhere = true;

  // When created: bind the holder and the sprites; one pointer at a time.
  void OnCreate() override;
  // First frame: gather the units and remember the place in the hand.
  void OnStart() override;

  // Pointer events: pick up, follow, release check, drop.
  void OnPointerDown(const platform::PointerEventData& data) override;
  void OnDrag(const platform::PointerEventData& data) override;
  void OnPointerUp(const platform::PointerEventData& data) override;
  void OnEndDrag(const platform::PointerEventData& data) override;

  // The pick-up animation and the release check.
  platform::Routine ScaleBlocks(platform::Vec3 finalSize);
  platform::Routine CheckPlacing();
  // Line clearing: one routine per full line, one cell every 0.025 s.
  platform::Routine ColoumnDestruction();
  platform::Routine RowDestruction();
  platform::Routine ColoumnDestroy(int ColoumnX);
  platform::Routine RowDestroy(int rowY);
  // The game-over search, half a second after a drop.
  platform::Routine EmptySlotChecking();
  // The search itself: tries every unplaced hand block at every free cell and
  // leaves the result in isGameOver.
  void SearchForPlacement(BlockHost& host);
  // Whether this block, its holder at full size and its own position on a free
  // cell, fits anywhere on the board.
  bool FitsOnAFreeCell(const BoardState& board);
  // Animations: scale and world position over a duration in game time.
  platform::Routine ScaleFunction(platform::ObjectRef object, platform::Vec3 desiredScale,
                                  platform::Vec3 currentScale, float ScaleDuration);
  platform::Routine MoveFunction(platform::ObjectRef object, platform::Vec3 desiredPos, platform::Vec3 currentPos,
                                 float movementDuration);

  // World positions of the units, in unit order (destroyed units are skipped).
  std::vector<platform::Vec3> UnitPositions() const;
  // Every unit of the subtree as an offset from the block's own position at
  // full size, whatever size the block has now.
  std::vector<platform::Vec3> UnitOffsets() const;
  // Whether the block's shape lands somewhere on this board.
  bool FitsSomewhere(const BoardState& board) const;
  // Dimmed while held where it does not fit, or while in the hand when it fits nowhere.
  void UpdateTint();
  bool Dimmed() const;
  // The ghost where the held block would land, while it shows; nullptr otherwise.
  const platform::SceneObject* ShownGhost() const;

 private:
  // The pointer position in world space, by the main camera (depth 0).
  platform::Vec3 PointerWorld() const;
  // A held block is at full size; a game-over search may have left its holder
  // at hand size under the pointer.
  void RestoreFullSize();
  void Drop();
  // Starts the shrink of a cleared unit, if it still exists.
  void StartShrink(const platform::Ref<BlockUnit>& unit);
  // Beside the markers: a ghost of the block where it would land and a glow on
  // the lines it would complete, both only when it fits.
  void ShowPreview(BlockHost& host);
  void ClearPreview();
  platform::SceneObject* Ghost();

  platform::ObjectRef ghost_;

  // The full lines found by the latest drop.
  std::vector<int> dropColumns_;
  std::vector<int> dropRows_;
};

}  // namespace tarvix
