// One block of the hand: a component whose subtree holds the units. It sits
// directly under its holder, the object dealt from a block template, whose
// scale is the block's size.
#pragma once

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix {

class BlockUnit;
class Slot;

class BlockParent : public platform::ComponentOf<BlockParent> {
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
  std::vector<Slot*> markerOnSlots;
  std::vector<Slot*> markerOffSlots;            // declared, read by no operation
  std::vector<int> rowYs;
  bool isGameOver = false;
  platform::ObjectRef parentTransform;          // the holder
  float scaleDuration = 0.1f;
  float moveDuration = 0.25f;                   // declared, read by no operation
  float yPosOffset = 2.0f;
  std::vector<platform::Ref<platform::SpriteRenderer>> colourSprites;
  int blockUnitsCount = 0;                      // number of units on the first frame; read by no operation

  // When created: bind the holder and the sprites; one pointer at a time.
  void OnCreate() override;
  // First frame: gather the units and remember the place in the hand.
  void OnStart() override;

  // World positions of the units, in unit order (destroyed units are skipped).
  std::vector<platform::Vec3> UnitPositions() const;
};

}  // namespace tarvix
