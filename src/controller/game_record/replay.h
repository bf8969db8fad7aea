// A replay: what is needed to play a game again exactly (the game's version,
// the edition, the seed, the game values in force, the position a resumed game
// started from) and every input event with its frame number, plus the outcome
// the game reached, so that a playback can tell whether it ended the same way.
// The byte format is described in docs/replays.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_state.h"
#include "platform/core/math.h"

namespace tarvix::record {

inline constexpr std::uint8_t kReplayFormatVersion = 1;
// Pointer positions are kept in steps of 1/64 world unit (a cell is one unit):
// a pixel or two where a cell is a hundred pixels wide, below what a finger or
// a mouse places, and coarse enough that a drag's steady motion codes in one
// byte a frame. The game must see the
// same stepped position live as in playback (QuantiseWorld), or a drop that
// lands within a step of a cell's edge could land elsewhere when played back.
inline constexpr int kReplayStepsPerUnit = 64;
// Every pointer position is held to this many world units either way.
inline constexpr float kReplayWorldLimit = 10000.0f;
// The largest replay file any reader takes in (a day of dragging fits).
inline constexpr std::size_t kMaxReplayBytes = 32u << 20;

enum class ReplayEventKind : std::uint8_t { PointerDown, PointerMove, PointerUp, Back, Pause, Resume, Click };

struct ReplayEvent {
  std::uint64_t frame = 0;  // frames since the recording began
  ReplayEventKind kind = ReplayEventKind::PointerMove;
  platform::Vec2 world{};   // pointer events: stepped world position
  std::string button;       // Click: the button's field name ("restartButton")
  bool operator==(const ReplayEvent& o) const {
    return frame == o.frame && kind == o.kind && world.x == o.world.x && world.y == o.world.y && button == o.button;
  }
};

struct ReplayHeader {
  std::string gameVersion;         // the program's version ("0.1.0")
  std::uint8_t edition = 0;        // StorePlatform: 0 GooglePlayStore, 1 KorvelStore
  std::uint64_t seed = 0;          // the game's random seed
  std::string gameValues = "{}";   // the game values in force, a JSON object
  std::string startPosition;       // a resumed game's saved-game document; empty for a new game
  bool operator==(const ReplayHeader&) const = default;
};

// Where the recorded game was when its recording ended.
struct ReplayOutcome {
  std::uint64_t endFrame = 0;  // no event comes later
  int score = 0;
  BoardMask occupied = 0;      // the board's occupied cells
  bool gameOver = false;       // false: the program ended during play
  bool operator==(const ReplayOutcome&) const = default;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayEvent> events;  // in frame order
  ReplayOutcome outcome;
  bool operator==(const Replay&) const = default;
};

// The position as a replay keeps it: held to the limits, stepped, NaN as 0.
platform::Vec2 QuantiseWorld(platform::Vec2 world);

// A button's field name as a replay carries it: 1 to 64 letters, digits or '_'.
bool IsReplayButtonName(std::string_view name);

// The bytes of a replay. Positions are stepped on the way (QuantiseWorld);
// events must be in frame order and end no later than the outcome's frame.
std::string EncodeReplay(const Replay& replay);

// Reads a replay recorded by this game version. Nullopt, with a message a
// player can read in `reason`, for a file that is not a replay, is damaged
// (checksum, truncation, anything out of place) or comes from another format
// or game version: such a file is never played.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string_view gameVersion, std::string& reason);

}  // namespace tarvix::record
