// Records a game as it is played: the game calls one method per input event
// with the frame it happened on, and Finish gives the replay's bytes at any
// time (at game over, or for a game still in progress when the program ends).
// Events are encoded as they come, so recording costs a few bytes and no
// allocation most frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/game_record/byte_coding.h"
#include "controller/game_record/replay.h"

namespace tarvix::record {

class ReplayRecorder {
 public:
  explicit ReplayRecorder(const ReplayHeader& header);

  // Each pointer event gives back the stepped position: hand that one to the
  // game, so that live play and playback see the same input.
  platform::Vec2 PointerDown(std::uint64_t frame, platform::Vec2 world);
  platform::Vec2 PointerMove(std::uint64_t frame, platform::Vec2 world);
  platform::Vec2 PointerUp(std::uint64_t frame, platform::Vec2 world);
  void Back(std::uint64_t frame);
  void Pause(std::uint64_t frame);
  void Resume(std::uint64_t frame);
  // False, and nothing recorded, for a name a replay cannot carry (IsReplayButtonName).
  bool Click(std::uint64_t frame, std::string_view button);
  // Any event; false only for a Click with an unusable name.
  bool Append(const ReplayEvent& event);

  std::size_t EventCount() const { return events_; }
  std::uint64_t LastFrame() const { return lastFrame_; }
  // Bytes recorded so far, without the outcome and the checksum.
  std::size_t Size() const { return out_.Bytes().size(); }

  // The sealed replay file. Recording may go on afterwards. An end frame
  // before the last event is taken as the last event's frame.
  std::string Finish(const ReplayOutcome& outcome) const;

 private:
  std::uint64_t FrameDelta(std::uint64_t frame);
  void Code(std::uint8_t code, std::uint64_t delta);
  platform::Vec2 Pointer(ReplayEventKind kind, std::uint64_t frame, platform::Vec2 world);

  ByteWriter out_;
  std::uint64_t lastFrame_ = 0;
  std::size_t events_ = 0;
  // The pointer in steps, and its last move, from which the next move is predicted.
  std::int64_t x_ = 0, y_ = 0, vx_ = 0, vy_ = 0;
  std::vector<std::string> names_;
};

}  // namespace tarvix::record
