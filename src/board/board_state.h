// The board as plain data: which of the 10 x 10 cells are occupied, and the
// colour each occupied cell shows. One bit a cell, row by row from the bottom
// (bit y * 10 + x), so that a whole shape is tested against the board with a
// few shifts and ANDs.
#pragma once

#include <array>
#include <cstdint>

namespace tarvix {

constexpr int kBoardSize = 10;
constexpr int kBoardCells = kBoardSize * kBoardSize;

// 100 bits used, the rest always zero.
__extension__ typedef unsigned __int128 BoardMask;

struct Cell {
  int x = 0;
  int y = 0;
  bool operator==(const Cell&) const = default;
};

constexpr bool IsOnBoard(int x, int y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }
// Only for on-board cells.
constexpr int BitOf(int x, int y) { return y * kBoardSize + x; }
constexpr BoardMask CellMask(int x, int y) { return BoardMask{1} << BitOf(x, y); }

constexpr BoardMask kRow0Mask = (BoardMask{1} << kBoardSize) - 1;
constexpr BoardMask kAllCells = (BoardMask{1} << kBoardCells) - 1;
constexpr BoardMask RowMask(int y) { return kRow0Mask << (y * kBoardSize); }
constexpr BoardMask ColumnMask(int x) {
  BoardMask m = 0;
  for (int y = 0; y < kBoardSize; ++y) m |= CellMask(x, y);
  return m;
}

inline int CountCells(BoardMask m) {
  return __builtin_popcountll(static_cast<std::uint64_t>(m)) + __builtin_popcountll(static_cast<std::uint64_t>(m >> 64));
}

// Index of the lowest set bit; the mask must not be zero.
inline int LowestBit(BoardMask m) {
  const auto low = static_cast<std::uint64_t>(m);
  return low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(m >> 64));
}

class BoardState {
 public:
  // Colour 0 means none; a game shows colour k + 1 for its k-th block colour.
  using Colour = std::uint8_t;

  // Every cell free.
  BoardState() = default;

  // On-board cells only.
  bool IsFree(int x, int y) const { return (occupied_ & CellMask(x, y)) == 0; }
  Colour ColourAt(int x, int y) const { return colours_[static_cast<std::size_t>(BitOf(x, y))]; }
  void SetFree(int x, int y, bool free) {
    if (free) {
      occupied_ &= ~CellMask(x, y);
      colours_[static_cast<std::size_t>(BitOf(x, y))] = 0;
    } else {
      occupied_ |= CellMask(x, y);
    }
  }
  void Occupy(int x, int y, Colour colour) {
    occupied_ |= CellMask(x, y);
    colours_[static_cast<std::size_t>(BitOf(x, y))] = colour;
  }
  // Frees every cell of the mask.
  void Free(BoardMask cells);
  void FreeAll() { *this = BoardState(); }

  BoardMask Occupied() const { return occupied_; }
  BoardMask FreeCells() const { return ~occupied_ & kAllCells; }

  bool operator==(const BoardState&) const = default;

 private:
  BoardMask occupied_ = 0;
  std::array<Colour, kBoardCells> colours_{};
};

}  // namespace tarvix
