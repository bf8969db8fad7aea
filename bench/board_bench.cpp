// The hand fit test (can any block of the hand land anywhere) on four boards:
// the game's rule on BoardState, and a plain per-cell loop over bool[10][10]
// kept here as the reference to beat. Also the line scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "board/board_rules.h"

namespace tarvix {
namespace {

enum class Kind { Empty, HalfFull, Crowded, Checkerboard };

// Occupied cells of each board; the same fixed-seed shuffle for every run.
BoardState MakeBoard(Kind kind) {
  BoardState b;
  std::array<int, kBoardCells> order{};
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(20240611u);
  std::shuffle(order.begin(), order.end(), rng);
  const int occupied = kind == Kind::HalfFull ? kBoardCells / 2 : kind == Kind::Crowded ? 85 : 0;
  for (int i = 0; i < occupied; ++i) b.SetFree(order[i] % kBoardSize, order[i] / kBoardSize, false);
  if (kind == Kind::Checkerboard) {
    for (int x = 0; x < kBoardSize; ++x)
      for (int y = 0; y < kBoardSize; ++y) b.SetFree(x, y, (x + y) % 2 == 1);
  }
  return b;
}

// The hand: a 1 x 5 bar, a 3 x 3 square and a 3-unit corner. On the crowded
// board and the checkerboard none of them fits, so every place is tried.
const std::vector<std::vector<Cell>>& HandOffsets() {
  static const std::vector<std::vector<Cell>> hand = {
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
      {{0, 0}, {1, 0}, {0, 1}},
  };
  return hand;
}

// The reference: the board as bool[x][y], every block at every place, cell by cell.
bool ReferenceAnyFit(const bool (&occupied)[kBoardSize][kBoardSize], const std::vector<std::vector<Cell>>& hand) {
  for (const auto& shape : hand) {
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        bool fits = true;
        for (const Cell& o : shape) {
          const int cx = x + o.x, cy = y + o.y;
          if (cx < 0 || cy < 0 || cx >= kBoardSize || cy >= kBoardSize || occupied[cx][cy]) {
            fits = false;
            break;
          }
        }
        if (fits) return true;
      }
    }
  }
  return false;
}

void BM_HandFit_Rule(benchmark::State& state) {
  const BoardState board = MakeBoard(static_cast<Kind>(state.range(0)));
  // The shapes are built when the hand is dealt; the test itself is what runs per drop.
  std::vector<Shape> hand;
  for (const auto& offsets : HandOffsets()) hand.emplace_back(offsets);
  for (auto _ : state) {
    benchmark::DoNotOptimize(board);
    bool any = AnyFit(board, hand);
    benchmark::DoNotOptimize(any);
  }
}

void BM_HandFit_PerCellReference(benchmark::State& state) {
  const BoardState board = MakeBoard(static_cast<Kind>(state.range(0)));
  bool occupied[kBoardSize][kBoardSize];
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y) occupied[x][y] = !board.IsFree(x, y);
  const auto& hand = HandOffsets();
  for (auto _ : state) {
    benchmark::DoNotOptimize(occupied);
    bool any = ReferenceAnyFit(occupied, hand);
    benchmark::DoNotOptimize(any);
  }
}

void Boards(benchmark::internal::Benchmark* b) {
  b->ArgName("board");
  for (int kind = 0; kind <= 3; ++kind) b->Arg(kind);  // 0 empty, 1 half-full, 2 crowded, 3 checkerboard
}
BENCHMARK(BM_HandFit_Rule)->Apply(Boards);
BENCHMARK(BM_HandFit_PerCellReference)->Apply(Boards);

void BM_BoardFindFullLines(benchmark::State& state) {
  const BoardState b = MakeBoard(Kind::HalfFull);
  for (auto _ : state) {
    std::vector<int> columns = FindFullColumns(b);
    std::vector<int> rows = FindFullRows(b);
    benchmark::DoNotOptimize(columns.data());
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BoardFindFullLines);

}  // namespace
}  // namespace tarvix
