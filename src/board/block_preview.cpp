// What the held block says about a drop here: beside the markers on the free
// cells under its units, a ghost of the block on the cells it would land on and
// a glow over the rows and columns it would complete, both only when the whole
// block fits; a block that does not fit is drawn dimmed instead, and its
// markers are drawn as refused.
#include <cmath>

#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/board_rules.h"
#include "board/grid_column.h"
#include "platform/engine.h"

namespace tarvix {

using platform::Vec3;

namespace {

constexpr std::uint32_t kOpaque = 0xffffffff;
// Dimmed: the block shows, but plainly not as a block that can go here.
constexpr std::uint32_t kDimTint = 0xffffff66;
constexpr std::uint32_t kGhostTint = 0xffffff59;
constexpr std::uint32_t kRefusedTint = 0xf8717166;
constexpr const char* kRefusedMarker = "marker refused";
// Over the placed blocks (10) and the line glow (30), under the held block (50).
constexpr int kGhostOrder = 40;
// The second child of a cell is its line glow (the first is its marker).
constexpr std::size_t kLineGlowChild = 1;

void ShowObject(platform::SceneObject* o, bool shown) {
  if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}

// Where the held block cannot land, nothing on the board may look like a place
// to put it: the markers under its units (shown all the same, as free cells
// under a unit always are) take the refused picture. Content without one
// draws them in a faint red instead.
void ShowMarkerLook(std::span<const GridColumn> views, bool refused, const platform::Sprite* refusedLook) {
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      Slot* s = SlotAt(views, x, y);
      platform::SceneObject* marker = s ? s->MarkerObject.Get() : nullptr;
      auto* look = marker ? marker->GetComponent<platform::SpriteRenderer>() : nullptr;
      if (!look) continue;
      if (!s->landingLook) s->landingLook = look->sprite;  // a marker set after the slot's first frame
      const bool withPicture = refused && refusedLook;
      look->sprite = withPicture ? refusedLook : s->landingLook;
      look->colour = refused && !withPicture ? kRefusedTint : kOpaque;
    }
  }
}

void ShowLineGlow(std::span<const GridColumn> views, BoardMask cells) {
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const Slot* s = SlotAt(views, x, y);
      if (s) ShowObject(s->Object().Child(kLineGlowChild), (cells & CellMask(x, y)) != 0);
    }
  }
}

}  // namespace

bool ShowsLineGlow(const Slot& slot) {
  const platform::SceneObject* glow = slot.Object().Child(kLineGlowChild);
  return glow && glow->ActiveSelf();
}

bool BlockParent::Dimmed() const {
  const platform::SpriteRenderer* s = colourSprites.empty() ? nullptr : colourSprites.front().Get();
  return s && s->colour != kOpaque;
}

const platform::SceneObject* BlockParent::ShownGhost() const {
  const platform::SceneObject* ghost = ghost_.Get();
  return ghost && ghost->ActiveSelf() ? ghost : nullptr;
}

bool BlockParent::FitsSomewhere(const BoardState& board) const {
  std::vector<Cell> offsets;
  for (const Vec3& d : UnitOffsets()) offsets.push_back({platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)});
  return LandingCells(board, Shape(offsets)) != 0;
}

void BlockParent::UpdateTint() {
  const bool dim = preview ? !preview->fits : (!placed && !fitsSomewhere);
  const std::uint32_t tint = dim ? kDimTint : kOpaque;
  for (const auto& sprite : colourSprites) {
    if (auto* s = sprite.Get()) s->colour = tint;
  }
}

platform::SceneObject* BlockParent::Ghost() {
  if (platform::SceneObject* g = ghost_.Get()) return g;
  platform::SceneObject* holder = parentTransform.Get();
  if (!holder) return nullptr;
  // Beside the block under its holder, so it goes with the block, but outside
  // the block's own subtree: it is no unit and takes no colour of the deal.
  platform::Scene& scene = GetEngine().GetScene();
  platform::SceneObject* ghost = scene.CreateObject("Ghost", holder);
  const std::vector<Vec3> offsets = UnitOffsets();  // the same units, in the same order
  const auto subtree = Object().GetComponentsInChildren<BlockUnit>(true);
  for (std::size_t i = 0; i < subtree.size() && i < offsets.size(); ++i) {
    const auto* look = subtree[i]->Object().GetComponent<platform::SpriteRenderer>();
    platform::SceneObject* cell = scene.CreateObject("GhostUnit", ghost);
    cell->SetLocalPosition(offsets[i]);
    auto* renderer = cell->AddComponent<platform::SpriteRenderer>();
    renderer->sprite = look ? look->sprite : nullptr;
    renderer->colour = kGhostTint;
    renderer->sortingOrder = kGhostOrder;
  }
  ghost->SetActive(false);
  ghost_ = ghost;
  return ghost;
}

void BlockParent::ShowPreview(BlockHost& host) {
  const BoardState& board = host.GameBoard();
  const std::vector<Vec3> positions = UnitPositions();
  Preview p;
  p.fits = !positions.empty() && Fits(board, positions);
  const Vec3 own = Object().WorldPosition();
  p.cell = {platform::RoundHalfEven(own.x), platform::RoundHalfEven(own.y)};
  BoardMask glow = 0;
  if (p.fits) {
    // The cells the units would take once the block has snapped, as the drop lands them.
    BoardState after = board;
    std::vector<Cell> cells;
    for (const Vec3& d : UnitOffsets()) {
      cells.push_back({p.cell.x + platform::RoundHalfEven(d.x), p.cell.y + platform::RoundHalfEven(d.y)});
    }
    bool onBoard = true;
    for (const Cell& c : cells) onBoard = onBoard && IsOnBoard(c.x, c.y);
    if (onBoard) {
      Occupy(after, cells, 1);
      p.rows = FindFullRows(after);
      p.cols = FindFullColumns(after);
      glow = FullLineCells(after);
    }
  }
  ShowLineGlow(host.GameSlots(), glow);
  ShowMarkerLook(host.GameSlots(), !p.fits, GetEngine().Assets().FindSprite(kRefusedMarker));
  if (platform::SceneObject* ghost = p.fits ? Ghost() : ghost_.Get()) {
    if (p.fits) ghost->SetWorldPosition({static_cast<float>(p.cell.x), static_cast<float>(p.cell.y), 0.0f});
    ShowObject(ghost, p.fits);
  }
  preview = std::move(p);
  UpdateTint();
}

void BlockParent::ClearPreview() {
  if (!preview) return;
  preview.reset();
  ShowObject(ghost_.Get(), false);
  if (BlockHost* host = BlockHost::Current(); host && host->GameSlots().size() >= static_cast<std::size_t>(kBoardSize)) {
    ShowLineGlow(host->GameSlots(), 0);
  }
  UpdateTint();
}

}  // namespace tarvix
