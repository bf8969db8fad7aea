/*
 * Writes and reads the bytes of a record: varints, little-endian fixed integers, length-prefixed
 * text and a CRC-32. Each read returns false on short or malformed input, and may by then have
 * moved the position and partly filled its output, so the caller must drop both.
 */
#include "controller/game_record/byte_coding.h"

#include <array>

namespace tarvix::record {
namespace {

// Entry n is the remainder of byte n after eight shifts, lowest bit first, which lets Crc32 take a
// whole byte per step.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  // Starting from all ones makes leading zero bytes count; with the final inversion, empty input
  // gives 0.
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) c = kCrcTable[(c ^ static_cast<std::uint8_t>(ch)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Seven bits a byte, lowest group first, the top bit meaning more follow: 300 becomes 0xAC 0x02.
// Zero still takes one byte.
void ByteWriter::Varint(std::uint64_t v) {
  while (v >= 0x80) {
    Byte(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  Byte(static_cast<std::uint8_t>(v));
}

void ByteWriter::FixedU32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::FixedU64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::Text(std::string_view text) {
  Varint(text.size());
  Raw(text);
}

bool ByteReader::Byte(std::uint8_t& b) {
  if (pos_ >= in_.size()) return false;
  b = static_cast<std::uint8_t>(in_[pos_++]);
  return true;
}

bool ByteReader::Varint(std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    // The tenth byte may carry only the 64th bit.
    if (shift == 63 && (b & 0x7E) != 0) return false;
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  // Ten bytes all asked for another, more than 64 bits can need.
  return false;
}

bool ByteReader::Signed(std::int64_t& v) {
  std::uint64_t u = 0;
  if (!Varint(u)) return false;
  v = UnZigZag(u);
  return true;
}

bool ByteReader::FixedU32(std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    v |= static_cast<std::uint32_t>(b) << (8 * i);
  }
  return true;
}

bool ByteReader::FixedU64(std::uint64_t& v) {
  v = 0;
  for (int i = 0; i < 8; ++i) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    v |= static_cast<std::uint64_t>(b) << (8 * i);
  }
  return true;
}

bool ByteReader::Text(std::string& text, std::size_t maxLength) {
  std::uint64_t length = 0;
  // Both limits are checked before anything is copied. Subtracting pos_, which never passes the
  // end, avoids the overflow that adding a huge length to it could cause.
  if (!Varint(length) || length > maxLength || length > in_.size() - pos_) return false;
  text.assign(in_.substr(pos_, static_cast<std::size_t>(length)));
  pos_ += static_cast<std::size_t>(length);
  return true;
}

}  // namespace tarvix::record
