/*
 * Gathers a block's sprites on creation and its units on the first frame, then measures the units
 * for drops, previews and fit tests.
 */
#include "board/block_parent.h"

#include "board/block_unit.h"
#include "platform/engine.h"

namespace tarvix {

void BlockParent::OnCreate() {
  parentTransform = Object().Parent();
  colourSprites.clear();
  for (auto* sprite : Object().GetComponentsInChildren<platform::SpriteRenderer>(true)) colourSprites.emplace_back(sprite);
  GetEngine().GetInput().multiTouchEnabled = false;
}

void BlockParent::OnStart() {
  units.clear();
  for (auto* unit : Object().GetComponentsInChildren<BlockUnit>()) units.emplace_back(unit);
  startPos = Object().WorldPosition();
  localPos = Object().LocalPosition();
  blockUnitsCount = static_cast<int>(units.size());
}

std::vector<platform::Vec3> BlockParent::UnitPositions() const {
  std::vector<platform::Vec3> positions;
  positions.reserve(units.size());
  for (const auto& unit : units) {
    // Skipping a destroyed unit makes the result shorter than units, so Drop, which compares
    // against units.size(), does not land the block.
    if (auto* u = unit.Get()) positions.push_back(u->Object().WorldPosition());
  }
  return positions;
}

std::vector<platform::Vec3> BlockParent::UnitOffsets() const {
  const platform::SceneObject::Placement world = Object().WorldPlacement();
  const platform::Vec3 origin = world.position;
  const platform::Vec3 scale = world.scale;
  // Undoes the current size: at scale 0.65, a distance of 1.3 becomes 2. Zero scale yields 0,
  // avoiding a division by zero.
  auto unscaled = [](float d, float s) { return s != 0.0f ? d / s : 0.0f; };
  std::vector<platform::Vec3> offsets;
  // Searches the subtree, so it does not depend on OnStart having filled units. Ghost matches
  // these offsets by index to the same search, so keep the order.
  for (const auto* unit : Object().GetComponentsInChildren<BlockUnit>(true)) {
    const platform::Vec3 d = unit->Object().WorldPosition() - origin;
    offsets.push_back({unscaled(d.x, scale.x), unscaled(d.y, scale.y), 0.0f});
  }
  return offsets;
}

}  // namespace tarvix
