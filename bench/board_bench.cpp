#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "board/board_rules.h"
#include "board/slot.h"

namespace tarvix {
namespace {

using platform::Vec3;

constexpr int kCells = kBoardSize * kBoardSize;

// A board on which exactly half the cells, picked by a fixed-seed shuffle, are occupied.
class HalfFullBoard {
 public:
  HalfFullBoard() : columns_(kBoardSize) {
    std::array<int, kCells> order{};
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(20240611u);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < kCells; ++i) slots_[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])].empty = i >= kCells / 2;
    for (int x = 0; x < kBoardSize; ++x)
      for (int y = 0; y < kBoardSize; ++y)
        columns_[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)] =
            &slots_[static_cast<std::size_t>(x * kBoardSize + y)];
  }
  HalfFullBoard(const HalfFullBoard&) = delete;
  HalfFullBoard& operator=(const HalfFullBoard&) = delete;

  Board board() const { return columns_; }

 private:
  std::array<Slot, kCells> slots_;
  std::vector<GridColumn> columns_;
};

// The hand: unit offsets of three unplaced blocks.
const std::vector<std::vector<Vec3>>& Hand() {
  static const std::vector<std::vector<Vec3>> hand = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},  // 1 x 5 bar
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
       {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
       {0, 2, 0}, {1, 2, 0}, {2, 2, 0}},                        // 3 x 3 square
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},                        // 3-unit corner
  };
  return hand;
}

void BM_BoardFitsHandEverywhere(benchmark::State& state) {
  const HalfFullBoard b;
  const auto& hand = Hand();
  std::array<Vec3, 9> positions{};
  for (auto _ : state) {
    int fits = 0;
    for (const std::vector<Vec3>& offsets : hand) {
      for (int x = 0; x < kBoardSize; ++x) {
        for (int y = 0; y < kBoardSize; ++y) {
          const Vec3 cell{static_cast<float>(x), static_cast<float>(y), 0.0f};
          for (std::size_t i = 0; i < offsets.size(); ++i) positions[i] = cell + offsets[i];
          fits += Fits(b.board(), std::span<const Vec3>(positions.data(), offsets.size())) ? 1 : 0;
        }
      }
    }
    benchmark::DoNotOptimize(fits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Hand().size()) * kCells);
}
BENCHMARK(BM_BoardFitsHandEverywhere);

void BM_BoardFindFullLines(benchmark::State& state) {
  const HalfFullBoard b;
  for (auto _ : state) {
    std::vector<int> columns = FindFullColumns(b.board());
    std::vector<int> rows = FindFullRows(b.board());
    benchmark::DoNotOptimize(columns.data());
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BoardFindFullLines);

}  // namespace
}  // namespace tarvix
