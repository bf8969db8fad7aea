// The drop: a block lands only where every unit lies over a free cell; then every
// full column and row is cleared, one cell every 0.025 s, and the drop is scored.
#include <string>

#include "board/block_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "platform/engine.h"

namespace tarvix {

using platform::Routine;
using platform::Vec3;

namespace {

constexpr double kClearStep = 0.025;
constexpr float kShrinkDuration = 0.25f;

}  // namespace

void BlockParent::OnEndDrag(const platform::PointerEventData&) { Drop(); }

void BlockParent::Drop() {
  if (!draggable) return;
  BlockHost* host = BlockHost::Current();
  if (!host) return;
  const Board board = host->GameSlots();
  if (board.size() < static_cast<std::size_t>(kBoardSize)) return;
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
    std::vector<PlacedUnit> landing;
    for (const auto& unit : units) {
      if (BlockUnit* u = unit.Get()) landing.push_back({u->Object().WorldPosition(), unit});
    }
    Occupy(board, landing);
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
  host->ScoreDrop(lines);
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (platform::SceneObject* marker = SlotAt(board, x, y).MarkerObject.Get()) marker->SetActive(false);
    }
  }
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

// Top cell down; the unit is let go together with the cell, after the wait.
Routine BlockParent::ColoumnDestroy(int ColoumnX) {
  BlockHost* host = BlockHost::Current();
  if (!host) co_return;
  host->PlayBlockSound(BlockSound::RowCompleted);
  for (int k = kBoardSize - 1; k >= 0; --k) {
    Slot* s = &SlotAt(host->GameSlots(), ColoumnX, k);
    if (BlockUnit* unit = s->blockUnit.Get()) {
      StartRoutine(ScaleFunction(&unit->Object(), Vec3{}, Vec3::One(), kShrinkDuration));
    }
    const platform::Ref<Slot> slot(s);
    co_await platform::WaitSeconds{kClearStep};
    if (Slot* live = slot.Get()) {
      live->empty = true;
      live->blockUnit = nullptr;
    }
  }
}

// Left cell to right; the unit is let go as soon as its shrink starts.
Routine BlockParent::RowDestroy(int rowY) {
  BlockHost* host = BlockHost::Current();
  if (!host) co_return;
  host->PlayBlockSound(BlockSound::RowCompleted);
  for (int z = 0; z < kBoardSize; ++z) {
    Slot* s = &SlotAt(host->GameSlots(), z, rowY);
    if (BlockUnit* unit = s->blockUnit.Get()) {
      StartRoutine(ScaleFunction(&unit->Object(), Vec3{}, Vec3::One(), kShrinkDuration));
      s->blockUnit = nullptr;
    }
    const platform::Ref<Slot> slot(s);
    co_await platform::WaitSeconds{kClearStep};
    if (Slot* live = slot.Get()) live->empty = true;
  }
}

Routine BlockParent::EmptySlotChecking() {
  co_await platform::WaitSeconds{0.5};
  BlockHost* host = BlockHost::Current();
  if (!host || !host->HandDealt()) co_return;
  SearchForPlacement(*host);
  if (isGameOver) host->EndGame();
}

void BlockParent::SearchForPlacement(BlockHost& host) {
  platform::Log& log = GetEngine().GetLog();
  const auto& hand = host.HandObjects();
  if (!hand) return;
  const Board board = host.GameSlots();
  std::vector<std::pair<platform::ObjectRef, BlockParent*>> blocks;
  for (const auto& dealt : *hand) {
    platform::SceneObject* o = dealt.Get();
    blocks.emplace_back(dealt, o ? o->GetComponentInChildren<BlockParent>(true) : nullptr);
  }
  bool found = false;
  // Hand order, then column by column from column 0, each column from row 0 up;
  // the first fit ends the whole search. It all runs within one frame, so the
  // trial moves are never drawn.
  for (auto& [holderRef, b] : blocks) {
    if (found) break;
    if (!b || b->placed) continue;
    log.ClearConsole();
    for (int x = 0; x < kBoardSize && !found; ++x) {
      for (int y = 0; y < kBoardSize && !found; ++y) {
        if (!SlotAt(board, x, y).empty) continue;
        platform::SceneObject* holder = holderRef.Get();
        if (holder) holder->SetLocalScale(Vec3::One());
        const Vec3 remembered = b->Object().WorldPosition();
        b->Object().SetWorldPosition({static_cast<float>(x), static_cast<float>(y), 0.0f});
        if (b->units.empty()) {
          for (auto* unit : b->Object().GetComponentsInChildren<BlockUnit>()) b->units.emplace_back(unit);
          log.Info("New count of units" + std::to_string(b->units.size()));
        }
        const int n = CountFreeUnitCells(board, b->UnitPositions());
        b->Object().SetWorldPosition(remembered);
        if (holder) holder->SetLocalScale(startScale);
        // Written only when a cell is tried: a search that tries none keeps the last result.
        isGameOver = n != static_cast<int>(b->units.size());
        found = !isGameOver;
      }
    }
  }
  log.Info("Check is Over");
}

}  // namespace tarvix
