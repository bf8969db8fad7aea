// What a block needs of the game it belongs to: the board, the hand, the sound
// pool, scoring and the end of a game. The game controller implements it, so
// the blocks do not depend on the controller's code.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "board/board_state.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace tarvix {

namespace platform {
class Engine;
}

class BlockHost;
struct GridColumn;

enum class BlockSound { Picking, Placing, IncorrectPlacement, RowCompleted };

// A weak reference to the component that is a BlockHost: reads none once that
// component is destroyed.
class BlockHostRef {
 public:
  BlockHostRef() = default;
  template <class T>
  explicit BlockHostRef(T* host)
      : ref_(host), cast_([](platform::Component* c) -> BlockHost* { return static_cast<T*>(c); }) {}

  BlockHost* Get() const {
    platform::Component* c = ref_.Get();
    return c ? cast_(c) : nullptr;
  }

 private:
  platform::Ref<platform::Component> ref_;
  BlockHost* (*cast_)(platform::Component*) = nullptr;
};

class BlockHost {
 public:
  static constexpr std::string_view kServiceName = "BlockHost";

  // The game the blocks of `engine` play in: an engine service, so that blocks
  // from a code module find the same game as the program's. nullptr when no
  // game controller exists, or once the one that was set has been destroyed
  // (then the one set before it, if it is still there).
  static BlockHost* Current(platform::Engine& engine);
  // `host` is a component; it is the game until it is destroyed or withdrawn.
  template <class T>
  static void SetCurrent(platform::Engine& engine, T* host) {
    Offer(engine, static_cast<BlockHost*>(host), host);
  }
  static void Withdraw(platform::Engine& engine, BlockHost* host);

  // The board as data: every rule reads and changes this.
  virtual BoardState& GameBoard() = 0;
  // The cells' scene objects, index = column x; empty before the board is built.
  virtual std::span<const GridColumn> GameSlots() const = 0;
  // The board colour of a block colour sprite (0 when it is none of the game's).
  virtual BoardState::Colour ColourOf(const platform::Sprite* sprite) const = 0;
  // Plays once on the first idle source of the pool; dropped when all are busy.
  virtual void PlayBlockSound(BlockSound sound) = 0;
  // A block landed: counts it for the game.
  virtual void CountPlacedBlock() = 0;
  // A block of the hand landed: one fewer waiting; the last one deals the next hand.
  virtual void HandBlockLanded() = 0;
  // Shows the number of lines of the last drop on the count labels.
  virtual void ShowLineCount(int lines) = 0;
  // Adds the score of a drop that cleared `lines` lines.
  virtual void ScoreDrop(int lines) = 0;
  // Where on the board (world units) the lines of the next scored drop lie.
  virtual void SetScoreOrigin(platform::Vec3 /*linesCentre*/) {}
  virtual bool HandDealt() const = 0;
  // The dealt objects of the current hand, index = block slot; none before the first deal.
  virtual const std::optional<std::vector<platform::ObjectRef>>& HandObjects() const = 0;
  virtual void EndGame() = 0;

 protected:
  ~BlockHost() = default;

 private:
  static void Offer(platform::Engine& engine, BlockHost* host, const platform::Component* owner);
};

}  // namespace tarvix
