// The drop: a block lands only where every unit lies over a free cell; then every
// full column and row is cleared, one cell every 0.025 s, and the drop is scored.
#include <array>
#include <cmath>
#include <string>

#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/board_rules.h"
#include "board/grid_column.h"
#include "platform/engine.h"

namespace tarvix {

using platform::Routine;
using platform::Vec3;

namespace {

constexpr double kClearStep = 0.025;
constexpr float kShrinkDuration = 0.25f;
// Unit offsets this close to whole numbers land every unit exactly on a cell.
constexpr float kWholeTolerance = 1e-3f;

// The middle of the cells of every full line: where the score of a clear rises from.
Vec3 LinesCentre(const BoardState& board) {
  BoardMask cells = FullLineCells(board);
  float sx = 0.0f, sy = 0.0f;
  int n = 0;
  while (cells != 0) {
    const int bit = LowestBit(cells);
    cells &= cells - 1;
    sx += static_cast<float>(bit % kBoardSize);
    sy += static_cast<float>(bit / kBoardSize);
    ++n;
  }
  return n > 0 ? Vec3{sx / static_cast<float>(n), sy / static_cast<float>(n), 0.0f} : Vec3{};
}

}  // namespace

void BlockParent::OnEndDrag(const platform::PointerEventData&) { Drop(); }

void BlockParent::Drop() {
  if (!draggable) return;
  BlockHost* host = BlockHost::Current(GetEngine());
  if (!host) return;
  const std::span<const GridColumn> views = host->GameSlots();
  if (views.size() < static_cast<std::size_t>(kBoardSize)) return;
  BoardState& board = host->GameBoard();
  // Measured and landed at full size, as it is dragged.
  RestoreFullSize();

  if (CountFreeUnitCells(board, UnitPositions()) == static_cast<int>(units.size())) {
    host->CountPlacedBlock();
    draggable = false;
    const Vec3 p = Object().WorldPosition();
    Object().SetWorldPosition({static_cast<float>(platform::RoundHalfEven(p.x)),
                               static_cast<float>(platform::RoundHalfEven(p.y)), 0.0f});
    placed = true;
    host->PlayBlockSound(BlockSound::Placing);
    std::vector<Cell> cells;
    for (const auto& unit : units) {
      BlockUnit* u = unit.Get();
      if (!u) continue;
      const Cell c = CellOf(u->Object().WorldPosition());
      cells.push_back(c);
      if (Slot* s = SlotAt(views, c.x, c.y)) s->blockUnit = unit;
    }
    const platform::SpriteRenderer* sprite = colourSprites.empty() ? nullptr : colourSprites.front().Get();
    Occupy(board, cells, host->ColourOf(sprite ? sprite->sprite : nullptr));
    // The last block of a hand deals the next one before the scan, so the search tests the new hand.
    host->HandBlockLanded();
  }

  // The block keeps every line its drops found; a drop clears and scores only
  // the lines that are full now, so a line found by an earlier drop of the same
  // block is never cleared or counted twice.
  dropColumns_ = FindFullColumns(board);
  dropRows_ = FindFullRows(board);
  ColoumnXs.insert(ColoumnXs.end(), dropColumns_.begin(), dropColumns_.end());
  rowYs.insert(rowYs.end(), dropRows_.begin(), dropRows_.end());
  StartRoutine(ColoumnDestruction());
  StartRoutine(RowDestruction());

  const int lines = static_cast<int>(dropColumns_.size() + dropRows_.size());
  host->ShowLineCount(lines);
  if (lines > 0) host->SetScoreOrigin(LinesCentre(board));
  host->ScoreDrop(lines);
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const Slot* s = SlotAt(views, x, y);
      if (platform::SceneObject* marker = s ? s->MarkerObject.Get() : nullptr) marker->SetActive(false);
    }
  }
  ClearPreview();
  StartRoutine(EmptySlotChecking());
}

// Every column routine plays its sound and handles its first cell, in list order,
// before any row routine does: each starts at once up to its first wait.
Routine BlockParent::ColoumnDestruction() {
  const std::vector<int> columns = dropColumns_;
  for (int x : columns) StartRoutine(ColoumnDestroy(x));
  co_await platform::NextFrame{};
}

Routine BlockParent::RowDestruction() {
  const std::vector<int> rows = dropRows_;
  for (int y : rows) StartRoutine(RowDestroy(y));
  co_await platform::NextFrame{};
}

void BlockParent::StartShrink(const platform::Ref<BlockUnit>& unit) {
  if (BlockUnit* u = unit.Get()) StartRoutine(ScaleFunction(&u->Object(), Vec3{}, Vec3::One(), kShrinkDuration));
}

// Top cell down; the unit is let go together with the cell, after the wait. The
// game is looked up again after every wait: it may have gone meanwhile.
Routine BlockParent::ColoumnDestroy(int ColoumnX) {
  if (BlockHost* host = BlockHost::Current(GetEngine())) {
    host->PlayBlockSound(BlockSound::RowCompleted);
  } else {
    co_return;
  }
  for (int k = kBoardSize - 1; k >= 0; --k) {
    BlockHost* host = BlockHost::Current(GetEngine());
    if (!host) co_return;
    if (const Slot* s = SlotAt(host->GameSlots(), ColoumnX, k)) StartShrink(s->blockUnit);
    co_await platform::WaitSeconds{kClearStep};
    host = BlockHost::Current(GetEngine());
    if (!host) co_return;
    host->GameBoard().SetFree(ColoumnX, k, true);
    if (Slot* s = SlotAt(host->GameSlots(), ColoumnX, k)) s->blockUnit = nullptr;
  }
}

// Left cell to right; the unit is let go as soon as its shrink starts.
Routine BlockParent::RowDestroy(int rowY) {
  if (BlockHost* host = BlockHost::Current(GetEngine())) {
    host->PlayBlockSound(BlockSound::RowCompleted);
  } else {
    co_return;
  }
  for (int z = 0; z < kBoardSize; ++z) {
    BlockHost* host = BlockHost::Current(GetEngine());
    if (!host) co_return;
    if (Slot* s = SlotAt(host->GameSlots(), z, rowY); s && s->blockUnit) {
      StartShrink(s->blockUnit);
      s->blockUnit = nullptr;
    }
    co_await platform::WaitSeconds{kClearStep};
    host = BlockHost::Current(GetEngine());
    if (!host) co_return;
    host->GameBoard().SetFree(z, rowY, true);
  }
}

Routine BlockParent::EmptySlotChecking() {
  co_await platform::WaitSeconds{0.5};
  BlockHost* host = BlockHost::Current(GetEngine());
  if (!host || !host->HandDealt()) co_return;
  SearchForPlacement(*host);
  if (isGameOver) host->EndGame();
}

void BlockParent::SearchForPlacement(BlockHost& host) {
  platform::Log& log = GetEngine().GetLog();
  const auto& hand = host.HandObjects();
  if (!hand) return;
  const BoardState& board = host.GameBoard();
  const bool anyFree = board.FreeCells() != 0;
  // Hand order; the first fit ends the whole search. The answer comes from the
  // rules; a tried block is only put through the size and position changes a
  // trial leaves behind (its holder at hand size, the block where it was).
  for (const platform::ObjectRef& holderRef : *hand) {
    platform::SceneObject* dealt = holderRef.Get();
    BlockParent* b = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
    if (!b || b->placed) continue;
    log.ClearConsole();
    // A search that tries no cell keeps the last result.
    if (!anyFree) continue;
    dealt->SetLocalScale(Vec3::One());
    const Vec3 remembered = b->Object().WorldPosition();
    if (b->units.empty()) {
      for (auto* unit : b->Object().GetComponentsInChildren<BlockUnit>()) b->units.emplace_back(unit);
      log.Info("New count of units" + std::to_string(b->units.size()));
    }
    const bool fits = b->FitsOnAFreeCell(board);
    b->Object().SetWorldPosition(remembered);
    dealt->SetLocalScale(startScale);
    isGameOver = !fits;
    if (fits) break;
  }
  log.Info("Check is Over");
}

bool BlockParent::FitsOnAFreeCell(const BoardState& board) {
  // The units as offsets from the block's own position, at the size they have now.
  const Vec3 origin = Object().WorldPosition();
  std::array<Cell, kBoardCells> offsets{};
  std::size_t count = 0;
  bool whole = true;
  for (const auto& unit : units) {
    const BlockUnit* u = unit.Get();
    // A destroyed unit never counts as over a free cell: the block cannot fit.
    if (!u) return false;
    const Vec3 d = u->Object().WorldPosition() - origin;
    const Cell c{platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)};
    whole = whole && count < offsets.size() && std::abs(d.x - static_cast<float>(c.x)) < kWholeTolerance &&
            std::abs(d.y - static_cast<float>(c.y)) < kWholeTolerance;
    if (count < offsets.size()) offsets[count++] = c;
  }
  if (whole) {
    const Shape shape(std::span<const Cell>(offsets.data(), count));
    return (LandingCells(board, shape) & board.FreeCells()) != 0;
  }
  // Units off the whole-number grid: each cell tried as a move of the block,
  // column by column from column 0, each column from row 0 up.
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (!board.IsFree(x, y)) continue;
      Object().SetWorldPosition({static_cast<float>(x), static_cast<float>(y), 0.0f});
      if (Fits(board, UnitPositions())) return true;
    }
  }
  return false;
}

}  // namespace tarvix
