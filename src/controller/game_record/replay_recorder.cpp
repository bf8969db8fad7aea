/*
 * Turns input events into the replay's byte stream as they come. The constructor writes the
 * header, then each event is appended as a head byte, holding its code and usually the frames
 * since the last event, and any payload. Positions are written as the miss from a prediction and
 * each button name in full just once, so the pointer state and name table here must change in step
 * with those of EventReader in replay_codec.cpp; a change to one side needs its match in the
 * other. Finish adds the outcome and checksum to a copy, so recording can go on.
 */
#include "controller/game_record/replay_recorder.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "controller/game_record/replay_wire.h"

namespace tarvix::record {
namespace {

std::int64_t Steps(float v) { return static_cast<std::int64_t>(std::nearbyint(v * kReplayStepsPerUnit)); }

// What four bits of two's complement hold; three bits hold -4 to 3.
bool FitsNibble(std::int64_t v) { return v >= -8 && v <= 7; }
bool FitsThreeBits(std::int64_t v) { return v >= -4 && v <= 3; }

}  // namespace

ReplayRecorder::ReplayRecorder(const ReplayHeader& header) {
  assert(header.edition <= 1 && "The edition is a StorePlatform value: 0 or 1.");
  // The fields go out in the order DecodeReplay reads them.
  out_.Raw(wire::kMagic);
  out_.Byte(kReplayFormatVersion);
  out_.Text(header.gameVersion.substr(0, wire::kMaxGameVersionLength));
  out_.Byte(header.edition);
  out_.FixedU64(header.seed);
  out_.Text(header.gameValues);
  out_.Text(header.startPosition);
}

// Moves lastFrame_ on, so it must be called exactly once for each event recorded. With asserts
// compiled out, a frame before the last one counts as the last one and gives 0.
std::uint64_t ReplayRecorder::FrameDelta(std::uint64_t frame) {
  assert(frame >= lastFrame_ && "Replay events must be appended in frame order.");
  frame = std::min(std::max(frame, lastFrame_), wire::kMaxFrame);
  const std::uint64_t delta = frame - lastFrame_;
  lastFrame_ = frame;
  return delta;
}

void ReplayRecorder::Code(std::uint8_t code, std::uint64_t delta) {
  const std::uint8_t inlineDelta = static_cast<std::uint8_t>(std::min<std::uint64_t>(delta, wire::kInlineFrameLimit));
  out_.Byte(static_cast<std::uint8_t>(code << 4 | inlineDelta));
  // Written even when the rest is 0, because the reader expects it whenever the low bits are at
  // the limit.
  if (inlineDelta == wire::kInlineFrameLimit) out_.Varint(delta - wire::kInlineFrameLimit);
  ++events_;
}

platform::Vec2 ReplayRecorder::Pointer(ReplayEventKind kind, std::uint64_t frame, platform::Vec2 world) {
  const platform::Vec2 stepped = QuantiseWorld(world);
  const std::int64_t x = Steps(stepped.x);
  const std::int64_t y = Steps(stepped.y);
  // A move is predicted to go on as the last one went; a press or a release
  // is predicted where the pointer last was.
  const bool move = kind == ReplayEventKind::PointerMove;
  // The miss from the prediction: at 100 after a move of 5, a move to 104 is written as -1. Steady
  // motion gives 0, which fits the shortest form.
  const std::int64_t dx = x - (x_ + (move ? vx_ : 0));
  const std::int64_t dy = y - (y_ + (move ? vy_ : 0));
  const std::uint8_t packed = kind == ReplayEventKind::PointerDown ? wire::kDownPacked
                              : move                               ? wire::kMovePacked
                                                                   : wire::kUpPacked;
  const std::uint64_t delta = FrameDelta(frame);
  // The one-byte form has no room for a frame count, so it serves only a move exactly one frame
  // after the last event; a second move in the same frame takes the packed form.
  if (move && delta == 1 && FitsThreeBits(dx) && FitsThreeBits(dy)) {
    // A dx of -1 and dy of 1 make 7 and 1, together 57: its top two bits, 3, go into the code and
    // the other four, 9, into the low half.
    const auto bits = static_cast<std::uint8_t>((dx & 7) << 3 | (dy & 7));
    out_.Byte(static_cast<std::uint8_t>((wire::kMoveNext + (bits >> 4)) << 4 | (bits & 0xF)));
    ++events_;
  } else if (FitsNibble(dx) && FitsNibble(dy)) {
    Code(packed, delta);
    out_.Byte(static_cast<std::uint8_t>((dx & 0xF) << 4 | (dy & 0xF)));
  } else {
    Code(static_cast<std::uint8_t>(packed + 1), delta);  // the wide form follows each packed one
    out_.Signed(dx);
    out_.Signed(dy);
  }
  vx_ = move ? x - x_ : 0;
  vy_ = move ? y - y_ : 0;
  x_ = x;
  y_ = y;
  return stepped;
}

platform::Vec2 ReplayRecorder::PointerDown(std::uint64_t frame, platform::Vec2 world) {
  return Pointer(ReplayEventKind::PointerDown, frame, world);
}
platform::Vec2 ReplayRecorder::PointerMove(std::uint64_t frame, platform::Vec2 world) {
  return Pointer(ReplayEventKind::PointerMove, frame, world);
}
platform::Vec2 ReplayRecorder::PointerUp(std::uint64_t frame, platform::Vec2 world) {
  return Pointer(ReplayEventKind::PointerUp, frame, world);
}
void ReplayRecorder::Back(std::uint64_t frame) { Code(wire::kBack, FrameDelta(frame)); }
void ReplayRecorder::Pause(std::uint64_t frame) { Code(wire::kPause, FrameDelta(frame)); }
void ReplayRecorder::Resume(std::uint64_t frame) { Code(wire::kResume, FrameDelta(frame)); }

bool ReplayRecorder::Click(std::uint64_t frame, std::string_view button) {
  // Tested before anything is written, so a refused click leaves the stream, the frame and the
  // event count as they were.
  if (!IsReplayButtonName(button)) return false;
  Code(wire::kClick, FrameDelta(frame));
  const auto known = std::find(names_.begin(), names_.end(), button);
  // For a new name this is the table's size, which tells the reader that the name follows. The
  // table may grow only after the last use of `known`, since growing it can invalidate the
  // iterator.
  out_.Varint(static_cast<std::uint64_t>(known - names_.begin()));
  if (known == names_.end()) {
    out_.Text(button);
    names_.emplace_back(button);
  }
  return true;
}

bool ReplayRecorder::Append(const ReplayEvent& event) {
  switch (event.kind) {
    case ReplayEventKind::PointerDown:
    case ReplayEventKind::PointerMove:
    case ReplayEventKind::PointerUp: Pointer(event.kind, event.frame, event.world); return true;
    case ReplayEventKind::Back: Back(event.frame); return true;
    case ReplayEventKind::Pause: Pause(event.frame); return true;
    case ReplayEventKind::Resume: Resume(event.frame); return true;
    case ReplayEventKind::Click: return Click(event.frame, event.button);
  }
  return false;
}

std::string ReplayRecorder::Finish(const ReplayOutcome& outcome) const {
  ByteWriter tail;
  const std::uint64_t endFrame = std::min(std::max(outcome.endFrame, lastFrame_), wire::kMaxFrame);
  const std::uint64_t delta = endFrame - lastFrame_;
  const std::uint8_t inlineDelta = static_cast<std::uint8_t>(std::min<std::uint64_t>(delta, wire::kInlineFrameLimit));
  // Built in a writer of its own and not through Code, which would add to out_ and count an event.
  tail.Byte(static_cast<std::uint8_t>(wire::kEnd << 4 | inlineDelta));
  if (inlineDelta == wire::kInlineFrameLimit) tail.Varint(delta - wire::kInlineFrameLimit);
  tail.Signed(outcome.score);
  // Bits off the board are masked away because the reader refuses them; the low 64 bits go first.
  tail.FixedU64(static_cast<std::uint64_t>(outcome.occupied & kAllCells));
  tail.FixedU64(static_cast<std::uint64_t>((outcome.occupied & kAllCells) >> 64));
  tail.Byte(outcome.gameOver ? 1 : 0);

  std::string bytes;
  bytes.reserve(out_.Bytes().size() + tail.Bytes().size() + 4);
  bytes = out_.Bytes();
  bytes += tail.Bytes();
  ByteWriter crc;
  // Covers everything before it, from the magic to the game-over byte.
  crc.FixedU32(Crc32(bytes));
  bytes += crc.Bytes();
  return bytes;
}

}  // namespace tarvix::record
