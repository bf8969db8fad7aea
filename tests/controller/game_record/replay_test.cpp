// The replay file: what is recorded reads back exactly, and a file that is
// damaged, foreign or from another version of the game is refused with a
// message instead of being played wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/game_record/byte_coding.h"
#include "controller/game_record/replay.h"
#include "controller/game_record/replay_recorder.h"

namespace tarvix::record {
namespace {

using Kind = ReplayEventKind;

// Small helpers build sample replays, which go through EncodeReplay and back through Decoded.
// Decoded always reads as kVersion, so Sample puts the same version in its header. Encoding keeps
// positions in whole steps, which is why the expected replay passes through Stepped before it is
// compared. The refusal cases start mostly from one good encoding and alter it; where a check
// behind the checksum is meant to answer, Resealed first makes the checksum match again.
constexpr std::string_view kVersion = "0.1.0";

ReplayEvent Pointer(std::uint64_t frame, Kind kind, float x, float y) { return {frame, kind, {x, y}, {}}; }
ReplayEvent Plain(std::uint64_t frame, Kind kind) { return {frame, kind, {}, {}}; }
ReplayEvent Click(std::uint64_t frame, std::string name) { return {frame, Kind::Click, {}, std::move(name)}; }

// A drag as a hand makes it: a press on a hand block, a curved path that speeds
// up and slows down, a release where it last moved.
std::vector<ReplayEvent> Drag(std::uint64_t frame, float fromX, float fromY, float toX, float toY, int moves) {
  // One event per frame, moves + 2 in all: Drag(40, ..., 36) presses at frame 40, moves on frames
  // 41 to 76 and releases at 77.
  std::vector<ReplayEvent> events{Pointer(frame, Kind::PointerDown, fromX, fromY)};
  for (int i = 1; i <= moves; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(moves);
    // Runs from 0 to 1 with small steps at both ends: a quarter of the way through the moves it is
    // about 0.16, halfway it is 0.5.
    const float ease = t * t * (3 - 2 * t);
    // The 0.7 term bows the path upwards in y by at most 0.175, at the middle. It is zero at t =
    // 1, so the last move ends on the release point.
    events.push_back(Pointer(frame + static_cast<std::uint64_t>(i), Kind::PointerMove, fromX + (toX - fromX) * ease,
                             fromY + (toY - fromY) * ease + 0.7f * t * (1 - t)));
  }
  events.push_back(Pointer(frame + static_cast<std::uint64_t>(moves) + 1, Kind::PointerUp, toX, toY + 0.0f));
  return events;
}

Replay Sample(std::vector<ReplayEvent> events) {
  Replay r;
  r.header = {std::string(kVersion), 0, 0x0123456789ABCDEFull, R"({"points":10})", ""};
  r.events = std::move(events);
  // Reads r.events because `events` has been moved from by now. The end lies 30 frames after the
  // last event, or at frame 0 without events; this takes the last event to have the highest frame.
  r.outcome = {r.events.empty() ? 0 : r.events.back().frame + 30, 420, CellMask(0, 0) | CellMask(9, 9), true};
  return r;
}

// What a reader gets back: the positions as the recorder stepped them.
Replay Stepped(Replay r) {
  for (ReplayEvent& e : r.events) e.world = QuantiseWorld(e.world);
  return r;
}

// Returns the reason for a refusal, which is empty when the replay was read; `out` is replaced
// either way.
std::string Decoded(const std::string& bytes, std::optional<Replay>& out) {
  std::string reason;
  out = DecodeReplay(bytes, kVersion, reason);
  return reason;
}

TEST(ReplayFormat, WhatIsRecordedReadsBackExactly) {
  struct Case {
    const char* name;
    Replay replay;
  };
  std::vector<ReplayEvent> game = Drag(40, 1.5f, -3.2f, 4.0f, 6.0f, 36);
  // The first drag releases at frame 77 and this one presses at 200, so appending keeps the frames
  // in rising order.
  for (const ReplayEvent& e : Drag(200, 9.1f, -3.3f, 0.0f, 2.0f, 8)) game.push_back(e);
  Replay resumed = Sample(Drag(3, 5.2f, -3.0f, 7.0f, 1.0f, 20));
  resumed.header.startPosition = R"({"version":1,"cells":[{"x":0,"y":0,"colour":"Blue"}]})";
  resumed.header.edition = 1;
  resumed.outcome.gameOver = false;
  const std::vector<Case> cases = {
      {"no input at all", Sample({})},
      {"two drags, slow and fast", Sample(game)},
      {"pause, back and clicks by name",
       Sample({Click(0, "playButton"), Plain(10, Kind::Pause), Plain(4000, Kind::Resume), Plain(4001, Kind::Back),
               Click(4100, "restartButton"), Click(4200, "playButton"), Click(4200, "restartButton")})},
      {"events sharing a frame and frames far apart",
       Sample({Pointer(0, Kind::PointerDown, 0, 0), Pointer(0, Kind::PointerMove, 0.01f, 0),
               Pointer(14, Kind::PointerMove, 3, 3), Pointer(15, Kind::PointerMove, -3, -3),
               Pointer(1'000'000, Kind::PointerUp, 0.5f, 0.5f)})},
      {"jumps, far and odd positions",
       Sample({Pointer(1, Kind::PointerDown, -9999.5f, 9999.5f), Pointer(2, Kind::PointerMove, 9999.99f, -9999.99f),
               Pointer(3, Kind::PointerMove, 0.001f, -0.004f), Pointer(4, Kind::PointerUp, 2.499f, 2.5f)})},
      {"a resumed game in the other edition", resumed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = EncodeReplay(c.replay);
    std::optional<Replay> back;
    const std::string reason = Decoded(bytes, back);
    ASSERT_TRUE(back) << reason;
    // The raw sample would not compare equal: a position such as 3.123456 comes back as the
    // nearest step.
    EXPECT_EQ(*back, Stepped(c.replay));
    // Playing the read-back replay records the same bytes again.
    EXPECT_EQ(EncodeReplay(*back), bytes);
  }
}

TEST(ReplayFormat, RecorderHandsTheGameThePositionPlaybackWillSee) {
  ReplayRecorder recorder(Sample({}).header);
  const platform::Vec2 live = recorder.PointerDown(5, {3.123456f, -2.987654f});
  // Multiplying by the steps per unit must give a whole number, and the one nearest to the raw
  // input. The game acts on this returned value, so live play and playback use the same position.
  EXPECT_EQ(live.x * kReplayStepsPerUnit, std::nearbyint(3.123456f * kReplayStepsPerUnit));
  recorder.PointerUp(9, {3.5f, 1.0f});
  // A refused click returns false and leaves no event, which the count of three further down
  // confirms: down, up and back.
  EXPECT_FALSE(recorder.Click(9, "not a field name"));
  EXPECT_FALSE(recorder.Click(9, ""));
  // A snapshot in play does not end the recording.
  const std::string early = recorder.Finish({9, 0, 0, false});
  recorder.Back(12);
  std::optional<Replay> back;
  ASSERT_TRUE(Decoded(recorder.Finish({11, 30, 0, true}), back).empty());
  ASSERT_EQ(back->events.size(), 3u);
  EXPECT_EQ(back->events[0].world.x, live.x);
  EXPECT_EQ(back->events[0].world.y, live.y);
  EXPECT_EQ(back->outcome.endFrame, 12u) << "an end before the last event is taken as that event's frame";
  ASSERT_TRUE(Decoded(early, back).empty());
  EXPECT_EQ(back->events.size(), 2u);
}

// Seals bytes with a fresh checksum, as a file made on purpose would be.
std::string Resealed(std::string bytes) {
  // The checksum is the last four bytes and covers all bytes before it. Whatever four bytes end
  // the input are dropped, so a caller that has already cut the old checksum off must append four
  // filler bytes.
  bytes.resize(bytes.size() - 4);
  ByteWriter crc;
  crc.FixedU32(Crc32(bytes));
  return bytes + crc.Bytes();
}

TEST(ReplayFormat, DamagedForeignAndOtherVersionFilesAreRefused) {
  const std::string good = EncodeReplay(Sample(Drag(10, 1, -3, 4, 4, 12)));
  Replay other = Sample({});
  other.header.gameVersion = "0.0.9";
  std::string flipped = good;
  // Exactly one bit changes, and a CRC-32 detects every single-bit error.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  std::string format2 = good;
  // The byte at index 4 holds the format number. The checksum is left stale on purpose: the
  // expected message names the format, so that check has to come before the checksum.
  format2[4] = 2;
  // A recorder without events holds just the header, so its size is the offset of the first event.
  // The header must match that of `good` for this to hold.
  const std::size_t headerEnd = ReplayRecorder(Sample({}).header).Size();  // where the first event starts
  std::string unknownEvent = good;
  unknownEvent[headerEnd] = static_cast<char>(0xF0);  // code 15 at the first event
  // Valid JSON but an array. EncodeReplay writes it without complaint, so the refusal has to come
  // from the reader.
  std::string badValues = EncodeReplay([] {
    Replay r = Sample({});
    r.header.gameValues = "[1, 2]";
    return r;
  }());
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // In the resealed cases "abcd" and "1234" are the filler that Resealed drops. Cutting 6 bytes
  // takes the checksum and the last 2 bytes of the outcome, while "zzzz" stays behind as 4 bytes
  // too many.
  const std::vector<Case> cases = {
      {"empty", "", "not a replay file"},
      {"another kind of file", "\x89PNG\r\n\x1a\n rest of a picture", "not a replay file"},
      {"one bit flipped", flipped, "damaged (its checksum does not match)"},
      {"cut short", good.substr(0, good.size() - 7), "damaged"},
      {"a byte more", good + "x", "damaged"},
      {"a newer format", format2, "replay format 2, and this game reads format 1"},
      {"another game version", EncodeReplay(other), "recorded by version 0.0.9 of the game, and this is version 0.1.0"},
      {"resealed with an unknown event", Resealed(unknownEvent), "an event of an unknown kind"},
      {"resealed and cut inside the outcome", Resealed(good.substr(0, good.size() - 6) + "abcd"),
       "ends inside its outcome"},
      {"resealed with bytes after the end", Resealed(good.substr(0, good.size() - 4) + "zzzz" + "1234"),
       "bytes follow its end"},
      {"game values that are no object", badValues, "game values are not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Replay> back;
    const std::string reason = Decoded(c.bytes, back);
    EXPECT_FALSE(back);
    EXPECT_NE(reason.find(c.message), std::string::npos) << reason;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(reason.rfind("this replay cannot be played: ", 0), 0u) << reason;
  }
}

}  // namespace
}  // namespace tarvix::record
