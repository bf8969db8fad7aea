// Little building blocks of the game's compact binary files: LEB128 varints,
// zigzag signed numbers, length-prefixed text and the CRC-32 that seals a file.
// The reader never reads past its end: every read reports whether it succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvix::record {

// CRC-32 (IEEE 802.3, the zip and PNG one) of the bytes.
std::uint32_t Crc32(std::string_view bytes);

constexpr std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
constexpr std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

class ByteWriter {
 public:
  void Byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void Varint(std::uint64_t v);
  void Signed(std::int64_t v) { Varint(ZigZag(v)); }
  void FixedU32(std::uint32_t v);
  void FixedU64(std::uint64_t v);
  void Text(std::string_view text);  // varint length, then the bytes
  void Raw(std::string_view bytes) { out_.append(bytes); }

  const std::string& Bytes() const { return out_; }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : in_(bytes) {}

  bool Byte(std::uint8_t& b);
  // At most ten bytes, and no bits beyond the 64th.
  bool Varint(std::uint64_t& v);
  bool Signed(std::int64_t& v);
  bool FixedU32(std::uint32_t& v);
  bool FixedU64(std::uint64_t& v);
  // Refuses a length above maxLength before taking the bytes.
  bool Text(std::string& text, std::size_t maxLength);

  bool AtEnd() const { return pos_ == in_.size(); }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace tarvix::record
