// Writing a whole replay, and the strict reader: a file is checked byte by
// byte against the format, and the first thing out of place refuses it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "controller/game_record/byte_coding.h"
#include "controller/game_record/replay.h"
#include "controller/game_record/replay_recorder.h"
#include "controller/game_record/replay_wire.h"
#include "platform/json/json.h"

namespace tarvix::record {
namespace {

// 10000 units at 64 steps each give 640000, the furthest a pointer may lie from the origin on
// either axis, counted in steps.
constexpr std::int64_t kStepLimit = static_cast<std::int64_t>(kReplayWorldLimit) * kReplayStepsPerUnit;

// Exact in a float: whole numbers up to 640000 fit its 24-bit precision and 64 is a power of two,
// so playback gets the very value QuantiseWorld gave in live play.
float WorldOf(std::int64_t steps) { return static_cast<float>(steps) / static_cast<float>(kReplayStepsPerUnit); }

// Sign-extends four-bit two's complement, which the recorder makes with & 0xF: 7 stays 7, 8
// becomes -8 and 15 becomes -1.
std::int64_t Nibble(std::uint8_t bits) { return bits >= 8 ? static_cast<std::int64_t>(bits) - 16 : bits; }
std::int64_t ThreeBits(std::uint8_t bits) { return bits >= 4 ? static_cast<std::int64_t>(bits) - 8 : bits; }

// Reads the event stream after the header. False, with the reason, at the
// first thing out of place.
class EventReader {
 public:
  EventReader(ByteReader& in, Replay& replay) : in_(in), replay_(replay) {}

  // Each turn takes one head byte, with the event's code in the high four bits and the frames
  // since the last event in the low four. Only the end event or a failure leaves the loop, so a
  // stream without an end event fails when its bytes run out.
  bool Run(std::string& reason) {
    for (;;) {
      std::uint8_t head = 0;
      if (!in_.Byte(head)) return Fail(reason, "it ends before its last event");
      const std::uint8_t code = head >> 4;
      std::uint64_t delta = head & 0xF;
      // In these codes the low four bits hold position, and the step of one frame is implied. This
      // must be tested before the inline limit, or position bits that happen to equal the limit
      // would be taken for a long frame count.
      if (code >= wire::kMoveNext && code <= wire::kMoveNextLast) {
        delta = 1;
      } else if (delta == wire::kInlineFrameLimit) {
        // Low bits at the limit mean that the rest of the count follows as a varint, which is 0
        // when the count is exactly the limit.
        std::uint64_t more = 0;
        if (!in_.Varint(more) || more > wire::kMaxFrame) return Fail(reason, "a frame number is out of range");
        delta += more;
      }
      // Compared with the room left rather than added first, so the sum cannot wrap. frame_ never
      // passes kMaxFrame, so the subtraction cannot go below zero.
      if (delta > wire::kMaxFrame - frame_) return Fail(reason, "a frame number is out of range");
      frame_ += delta;
      if (code == wire::kEnd) return End(reason);
      if (!Event(code, head & 0xF, reason)) return false;
    }
  }

 private:
  static bool Fail(std::string& reason, const char* what) {
    reason = what;
    return false;
  }

  bool Event(std::uint8_t code, std::uint8_t low, std::string& reason) {
    ReplayEvent e;
    e.frame = frame_;
    switch (code) {
      // Packed and wide codes differ only in how the position is written, so both give the same
      // kind.
      case wire::kDownPacked:
      case wire::kDownWide: e.kind = ReplayEventKind::PointerDown; break;
      case wire::kMovePacked:
      case wire::kMoveWide:
      case wire::kMoveNext:
      case wire::kMoveNext + 1:
      case wire::kMoveNext + 2:
      case wire::kMoveNextLast: e.kind = ReplayEventKind::PointerMove; break;
      case wire::kUpPacked:
      case wire::kUpWide: e.kind = ReplayEventKind::PointerUp; break;
      case wire::kBack: e.kind = ReplayEventKind::Back; break;
      case wire::kPause: e.kind = ReplayEventKind::Pause; break;
      case wire::kResume: e.kind = ReplayEventKind::Resume; break;
      case wire::kClick: e.kind = ReplayEventKind::Click; break;
      default: return Fail(reason, "it holds an event of an unknown kind");
    }
    // Leans on the wire numbering: the codes without a position must lie between kUpWide and
    // kMoveNext. A new event code has to keep to that, or change this test.
    if ((code <= wire::kUpWide || code >= wire::kMoveNext) && !Pointer(code, low, e, reason)) return false;
    if (code == wire::kClick && !Click(e, reason)) return false;
    replay_.events.push_back(std::move(e));
    return true;
  }

  // Undoes ReplayRecorder::Pointer: reads how far the position missed its prediction and adds the
  // prediction back. With the pointer at x 100 after a move of 5, a dx of -1 gives 104 and a last
  // move of 4; a further move with dx 0 then lands on 108.
  bool Pointer(std::uint8_t code, std::uint8_t low, ReplayEvent& e, std::string& reason) {
    std::int64_t dx = 0, dy = 0;
    if (code >= wire::kMoveNext) {
      // Six bits, three for each axis: two come from the code and four from the head byte. An
      // offset of 3 with low bits 9 makes 57, or 111 001, which is dx -1 and dy 1.
      const auto bits = static_cast<std::uint8_t>((code - wire::kMoveNext) << 4 | low);
      dx = ThreeBits(bits >> 3);
      dy = ThreeBits(bits & 7);
    } else if (code % 2 == 0) {
      // Even codes are the packed forms, with dx in the high half of one byte and dy in the low
      // half; the odd code after each is its wide form.
      std::uint8_t packed = 0;
      if (!in_.Byte(packed)) return Fail(reason, "it ends inside an event");
      dx = Nibble(packed >> 4);
      dy = Nibble(packed & 0xF);
    } else if (!in_.Signed(dx) || !in_.Signed(dy) || std::abs(dx) > 4 * kStepLimit ||
               std::abs(dy) > 4 * kStepLimit) {
      // The factor of 4 is the widest miss between valid positions: a pointer that crossed from
      // one limit to the other is predicted at three times the limit, and may instead go back to
      // the far side.
      return Fail(reason, "a pointer position is out of range");
    }
    const bool move = e.kind == ReplayEventKind::PointerMove;
    const std::int64_t x = x_ + (move ? vx_ : 0) + dx;
    const std::int64_t y = y_ + (move ? vy_ : 0) + dy;
    if (std::abs(x) > kStepLimit || std::abs(y) > kStepLimit) return Fail(reason, "a pointer position is out of range");
    // Worked out before x_ and y_ are overwritten. A press or release clears the motion, so the
    // first move after it is predicted to stay in place.
    vx_ = move ? x - x_ : 0;
    vy_ = move ? y - y_ : 0;
    x_ = x;
    y_ = y;
    e.world = {WorldOf(x), WorldOf(y)};
    return true;
  }

  // A name travels once. An index equal to the table's size brings in a new name, and a lower one
  // repeats an old one: the first click sends 0 and its name, a second on the same button just 0,
  // and a click on another button 1 and its name.
  bool Click(ReplayEvent& e, std::string& reason) {
    std::uint64_t index = 0;
    if (!in_.Varint(index) || index > names_.size()) return Fail(reason, "a button click names no known button");
    if (index == names_.size()) {
      std::string name;
      if (!in_.Text(name, wire::kMaxButtonNameLength) || !IsReplayButtonName(name)) {
        return Fail(reason, "a button click carries an unusable name");
      }
      names_.push_back(std::move(name));
    }
    e.button = names_[static_cast<std::size_t>(index)];
    return true;
  }

  // frame_ already includes the end event's own count, so the end cannot come before the last
  // event.
  bool End(std::string& reason) {
    ReplayOutcome& o = replay_.outcome;
    o.endFrame = frame_;
    std::int64_t score = 0;
    std::uint64_t low = 0, high = 0;
    std::uint8_t over = 0;
    if (!in_.Signed(score) || !in_.FixedU64(low) || !in_.FixedU64(high) || !in_.Byte(over)) {
      return Fail(reason, "it ends inside its outcome");
    }
    // Checked while still 64 bits wide, before the cast to int could change the value.
    if (score < INT32_MIN || score > INT32_MAX) return Fail(reason, "its final score is out of range");
    o.score = static_cast<int>(score);
    // The cast comes before the shift, since shifting a 64-bit value by 64 is undefined.
    o.occupied = static_cast<BoardMask>(high) << 64 | low;
    if ((o.occupied & ~kAllCells) != 0) return Fail(reason, "its final board names cells off the board");
    if (over > 1) return Fail(reason, "its outcome is neither over nor in play");
    o.gameOver = over == 1;
    // The reader was given the bytes without the checksum, so the outcome must be the last thing
    // in front of it.
    if (!in_.AtEnd()) return Fail(reason, "bytes follow its end");
    return true;
  }

  ByteReader& in_;
  Replay& replay_;
  std::uint64_t frame_ = 0;
  // These must start at the same zeros as the recorder's, as the first position is coded against
  // them.
  std::int64_t x_ = 0, y_ = 0, vx_ = 0, vy_ = 0;
  std::vector<std::string> names_;
};

}  // namespace

platform::Vec2 QuantiseWorld(platform::Vec2 world) {
  const auto step = [](float v) {
    // NaN is caught first because clamp would let it through; infinities become the limits.
    if (std::isnan(v)) return 0.0f;
    v = std::clamp(v, -kReplayWorldLimit, kReplayWorldLimit);
    // 1.01 becomes 64.64 steps, rounds to 65 and gives 1.015625. Stepping a stepped value again
    // leaves it as it is, so positions from a decoded replay can be encoded again without
    // drifting.
    return std::nearbyint(v * kReplayStepsPerUnit) / static_cast<float>(kReplayStepsPerUnit);
  };
  return {step(world.x), step(world.y)};
}

bool IsReplayButtonName(std::string_view name) {
  if (name.empty() || name.size() > wire::kMaxButtonNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Goes through the recorder, so the same events give the same bytes here as when recorded live.
std::string EncodeReplay(const Replay& replay) {
  ReplayRecorder recorder(replay.header);
  for (const ReplayEvent& e : replay.events) recorder.Append(e);
  return recorder.Finish(replay.outcome);
}

std::optional<Replay> DecodeReplay(std::string_view bytes, std::string_view gameVersion, std::string& reason) {
  const std::string prefix = "this replay cannot be played: ";
  if (bytes.size() < wire::kMagic.size() + 1 || bytes.substr(0, wire::kMagic.size()) != wire::kMagic) {
    reason = prefix + "it is not a replay file";
    return std::nullopt;
  }
  // Looked at before the checksum, so a file of another format is reported as that and not as
  // damaged.
  const auto format = static_cast<std::uint8_t>(bytes[wire::kMagic.size()]);
  if (format != kReplayFormatVersion) {
    reason = prefix + "it is in replay format " + std::to_string(format) + ", and this game reads format " +
             std::to_string(kReplayFormatVersion);
    return std::nullopt;
  }
  if (bytes.size() > kMaxReplayBytes) {
    reason = prefix + "it is larger than any replay this game writes";
    return std::nullopt;
  }
  // The checksum comes first: nothing of a damaged file is believed.
  ByteReader sealed(bytes.substr(bytes.size() - std::min<std::size_t>(4, bytes.size())));
  // The min above keeps the offset from wrapping on fewer than four bytes. The length test runs
  // first, so the subtractions here and for the body below have at least the magic, the format
  // byte and four checksum bytes to work on.
  std::uint32_t stored = 0;
  if (bytes.size() < wire::kMagic.size() + 5 || !sealed.FixedU32(stored) ||
      stored != Crc32(bytes.substr(0, bytes.size() - 4))) {
    reason = prefix + "it is damaged (its checksum does not match)";
    return std::nullopt;
  }

  ByteReader in(bytes.substr(wire::kMagic.size() + 1, bytes.size() - wire::kMagic.size() - 5));
  Replay replay;
  ReplayHeader& h = replay.header;
  if (!in.Text(h.gameVersion, wire::kMaxGameVersionLength) || !in.Byte(h.edition) || !in.FixedU64(h.seed) ||
      !in.Text(h.gameValues, wire::kMaxGameValuesLength) ||
      !in.Text(h.startPosition, wire::kMaxStartPositionLength)) {
    reason = prefix + "its header is damaged";
    return std::nullopt;
  }
  if (h.gameVersion != gameVersion) {
    reason = prefix + "it was recorded by version " + h.gameVersion + " of the game, and this is version " +
             std::string(gameVersion);
    return std::nullopt;
  }
  if (h.edition > 1) {
    reason = prefix + "it names an unknown edition";
    return std::nullopt;
  }
  // Parsed only to check it; the header keeps the text as it was recorded.
  const std::optional<platform::Json> values = platform::Json::Parse(h.gameValues);
  if (!values || !values->IsObject()) {
    reason = prefix + "its game values are not a JSON object";
    return std::nullopt;
  }
  std::string why;
  // Carries on in the same reader, right where the header ended. On failure the partly filled
  // replay is dropped.
  if (!EventReader(in, replay).Run(why)) {
    reason = prefix + why;
    return std::nullopt;
  }
  return replay;
}

}  // namespace tarvix::record
