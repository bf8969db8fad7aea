// A block in the hand: picked up by the pointer, held above it while dragged
// with a preview of the free cells under its units, sent back by the release
// check when it did not land.
#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/board_rules.h"
#include "board/grid_column.h"
#include "platform/engine.h"
#include "platform/widgets/camera.h"

namespace tarvix {

using platform::Routine;
using platform::Vec3;

namespace {

// t / duration; a zero duration is already complete.
float Progress(float t, float duration) { return duration > 0.0f ? t / duration : 1.0f; }

}  // namespace

Vec3 BlockParent::PointerWorld() const {
  platform::Engine& engine = GetEngine();
  const platform::Camera* camera = engine.MainCamera();
  const platform::Vec2 p = engine.GetInput().PointerPosition();
  if (!camera) return {p.x, p.y, 0.0f};
  const Vec3 w = camera->ScreenToWorld(p, engine.Screen());
  return {w.x, w.y, 0.0f};
}

void BlockParent::OnPointerDown(const platform::PointerEventData&) {
  if (!placed) {
    StartRoutine(ScaleBlocks(Vec3::One()));
    if (BlockHost* host = BlockHost::Current(GetEngine())) host->PlayBlockSound(BlockSound::Picking);
  }
  // Drawn over everything while held, placed blocks included.
  for (const auto& sprite : colourSprites) {
    if (auto* s = sprite.Get()) s->sortingOrder = 50;
  }
}

Routine BlockParent::ScaleBlocks(Vec3 finalSize) {
  const Vec3 pointer = PointerWorld();
  if (platform::SceneObject* holder = parentTransform.Get()) {
    StartRoutine(ScaleFunction(holder, finalSize, holder->LocalScale(), scaleDuration));
  }
  // The glide has no final snap: it ends up to one frame's step short of the point.
  StartRoutine(MoveFunction(&Object(), {pointer.x, pointer.y + yPosOffset, 0.0f}, Object().WorldPosition(), scaleDuration));
  co_await platform::WaitSeconds{scaleDuration};
  draggable = true;
}

void BlockParent::RestoreFullSize() {
  platform::SceneObject* holder = parentTransform.Get();
  if (holder && !(holder->LocalScale() == Vec3::One())) holder->SetLocalScale(Vec3::One());
}

void BlockParent::OnDrag(const platform::PointerEventData&) {
  RestoreFullSize();  // whether or not the block follows the pointer yet
  if (!draggable) return;
  const Vec3 pointer = PointerWorld();
  Object().SetWorldPosition({pointer.x, pointer.y + yPosOffset, 0.0f});

  BlockHost* host = BlockHost::Current(GetEngine());
  if (!host) return;
  const std::span<const GridColumn> views = host->GameSlots();
  if (views.size() < static_cast<std::size_t>(kBoardSize)) return;
  const BoardState& board = host->GameBoard();
  markerOnSlots = CellsUnder(UnitPositions());
  BoardMask under = 0;
  for (const Cell& c : markerOnSlots) under |= CellMask(c.x, c.y);
  // Every free cell under a unit shows its marker, whether or not the whole block fits.
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const Slot* s = SlotAt(views, x, y);
      platform::SceneObject* marker = s ? s->MarkerObject.Get() : nullptr;
      if (!marker) continue;
      const bool isUnder = (under & CellMask(x, y)) != 0;
      if (isUnder && board.IsFree(x, y)) marker->SetActive(true);
      if (!isUnder) marker->SetActive(false);
    }
  }
  ShowPreview(*host);
}

void BlockParent::OnPointerUp(const platform::PointerEventData&) { StartRoutine(CheckPlacing()); }

Routine BlockParent::CheckPlacing() {
  co_await platform::WaitSeconds{0.15};
  // The drop, in the frame of the release, has placed the block or not by now.
  if (!placed) {
    if (platform::SceneObject* holder = parentTransform.Get()) holder->SetLocalScale(startScale);
    Object().SetLocalPosition(localPos);
    if (BlockHost* host = BlockHost::Current(GetEngine())) host->PlayBlockSound(BlockSound::IncorrectPlacement);
  }
  for (const auto& sprite : colourSprites) {
    if (auto* s = sprite.Get()) s->sortingOrder = 10;
  }
  draggable = false;
  ClearPreview();
}

Routine BlockParent::ScaleFunction(platform::ObjectRef object, Vec3 desiredScale, Vec3 currentScale,
                                   float ScaleDuration) {
  const platform::Time& time = GetEngine().GetTime();
  float t = 0.0f;
  if (desiredScale == Vec3{}) {
    // A cleared unit pops to 1.5 times its size in the frame its shrink starts.
    if (auto* o = object.Get()) o->SetLocalScale({1.5f, 1.5f, 0.0f});
    co_await platform::EndOfFrame{};
  }
  while (t <= ScaleDuration) {
    if (auto* o = object.Get()) o->SetLocalScale(currentScale + (desiredScale - currentScale) * Progress(t, ScaleDuration));
    co_await platform::NextFrame{};
    t += time.deltaTime;
  }
  if (auto* o = object.Get()) o->SetLocalScale(desiredScale);
}

Routine BlockParent::MoveFunction(platform::ObjectRef object, Vec3 desiredPos, Vec3 currentPos,
                                  float movementDuration) {
  const platform::Time& time = GetEngine().GetTime();
  float t = 0.0f;
  while (t <= movementDuration) {
    if (auto* o = object.Get()) o->SetWorldPosition(currentPos + (desiredPos - currentPos) * Progress(t, movementDuration));
    co_await platform::NextFrame{};
    t += time.deltaTime;
  }
}

}  // namespace tarvix
