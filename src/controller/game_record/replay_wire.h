// The event codes of the replay byte format, shared by its writer and reader.
// An event starts with one byte: the code in the high four bits, the frames
// since the previous event in the low four (15: a varint of the rest follows),
// except kMoveNext, the common case of a drag, which fits in that one byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvix::record::wire {

inline constexpr std::string_view kMagic = "TVRP";

enum Code : std::uint8_t {
  kDownPacked,  // one byte: the two position residuals as signed nibbles (x high, y low)
  kDownWide,    // two zigzag varints
  kMovePacked,
  kMoveWide,
  kUpPacked,
  kUpWide,
  kBack,
  kPause,
  kResume,
  kClick,  // varint index into the names so far; the next index brings a new name
  kEnd,    // the outcome; only the checksum follows
  // Codes 11 to 14: a move one frame after the previous event whose residuals
  // lie in -4 to 3, in six bits (the code's two above the low four): x in bits
  // 3-5, y in bits 0-2, two's complement.
  kMoveNext,
  kMoveNextLast = kMoveNext + 3,
};

inline constexpr std::uint8_t kInlineFrameLimit = 15;
inline constexpr std::size_t kMaxGameVersionLength = 64;
inline constexpr std::size_t kMaxGameValuesLength = 64u << 10;
inline constexpr std::size_t kMaxStartPositionLength = 1u << 20;
inline constexpr std::size_t kMaxButtonNameLength = 64;
// About six years at 60 frames a second: no game gets near it.
inline constexpr std::uint64_t kMaxFrame = std::uint64_t{1} << 34;

}  // namespace tarvix::record::wire
