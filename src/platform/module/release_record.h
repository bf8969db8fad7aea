// Signed release records: a small text file served beside each downloaded
// file (the code module, the asset bundle) that says, under the publisher's
// Ed25519 signature, what that file is:
//
//   tarvix release record 1
//   kind module
//   game Tarvix
//   version 7
//   size 2345678
//   sha256 <64 lowercase hex digits>
//   signature <16 hex digits: key id> <128 hex digits: Ed25519 signature>
//
// Every line ends in one "\n". The signature covers every byte before the
// "signature" line. The signature is checked before any field is read; the
// fields are then read strictly (this order, no other line, plain decimals),
// and a record that fails anything counts as no record at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/module/module_file.h"

namespace tarvix::platform {

enum class ReleaseKind { Module, Bundle };
// "module" or "bundle", as the record spells it.
const char* ReleaseKindName(ReleaseKind kind);

using Sha256 = std::array<unsigned char, 32>;

inline constexpr std::uint32_t kReleaseRecordFormat = 1;
// A record is a few hundred bytes; a longer answer is not one.
inline constexpr std::size_t kReleaseRecordMaxSize = 1024;
// Far above any game file; keeps sizes exact in every number type that prints them.
inline constexpr std::uint64_t kReleaseMaxFileSize = 1ull << 40;
// The record of a file is served at the file's address with this appended.
inline constexpr const char* kReleaseRecordSuffix = ".record";

struct ReleaseRecord {
  ReleaseKind kind = ReleaseKind::Module;
  std::string game;          // a plain name (IsSafeName)
  std::int32_t version = 0;  // 0 .. 2^31-1
  std::uint64_t size = 0;    // 1 .. kReleaseMaxFileSize
  Sha256 sha256{};
};

enum class RecordCheck { Ok, Empty, TooLarge, UnsupportedFormat, Malformed, OtherKey, BadSignature };

struct RecordVerdict {
  RecordCheck check = RecordCheck::Empty;
  ReleaseRecord record;  // filled only when Ok
  KeyId keyId{};         // the key the record names, once its trailer could be read
  std::string message;   // one plain sentence for the log
  bool Ok() const { return check == RecordCheck::Ok; }
};

// The record text for a file, signed with the publisher's key.
std::string SignReleaseRecord(const ReleaseRecord& record, const SecretKey& secretKey);
// Signs any body (everything before the signature line) as it stands; the
// publisher's tools use SignReleaseRecord, tests use this to craft bodies.
std::string SignReleaseRecordBody(std::string_view body, const SecretKey& secretKey);

// Verifies the record against the keys this build trusts (more than one while
// a key is being rotated), then reads its fields.
RecordVerdict VerifyReleaseRecord(std::string_view text, std::span<const PublicKey> trustedKeys);
inline RecordVerdict VerifyReleaseRecord(std::string_view text, const PublicKey& trustedKey) {
  return VerifyReleaseRecord(text, std::span<const PublicKey>(&trustedKey, 1));
}

// The address of a file's record: ".record" appended to the address's path,
// before any query or fragment.
std::string ReleaseRecordUrl(std::string_view fileUrl);

std::string Sha256Hex(const Sha256& digest);

}  // namespace tarvix::platform
