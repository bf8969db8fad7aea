/*
 * Writes, signs and verifies the text of release records. Signing builds the body line by line,
 * then appends a trailer of fixed length with the key id and signature. Verification goes the
 * other way: size and format line, trailer cut off the end, key picked by its id, signature over
 * the body, and only then ReadBody for the fields. Each failure returns at once through Refuse,
 * with its own check value and log sentence.
 */
#include "platform/module/release_record.h"

#include <sodium.h>

#include <algorithm>

#include "platform/storage/safe_name.h"

namespace tarvix::platform {
namespace {

constexpr std::string_view kMagic = "tarvix release record ";
constexpr std::string_view kSignatureKey = "signature ";
constexpr std::size_t kKeyIdHex = 2 * std::tuple_size_v<KeyId>;
constexpr std::size_t kSignatureHex = 2 * crypto_sign_BYTES;
// "signature " KEYID " " SIGNATURE "\n"
constexpr std::size_t kTrailerSize = kSignatureKey.size() + kKeyIdHex + 1 + kSignatureHex + 1;

void EnsureSodium() {
  if (sodium_init() < 0) std::abort();
}

// The value 0 to 15, or -1 for any other character, which ReadHex turns into a refusal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not the record's own spelling
}

// Exactly 2 * size lowercase hex digits.
bool ReadHex(std::string_view hex, unsigned char* out, std::size_t size) {
  if (hex.size() != 2 * size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

// A plain decimal: digits only, no sign, no leading zero, at most `max`.
std::optional<std::uint64_t> ReadPlainNumber(std::string_view text, std::uint64_t max) {
  // Nineteen digits stay below 2^64, so the sum below can't overflow before it is compared with
  // `max`. "0" passes, "007" doesn't: each number has one spelling.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Takes the line "KEY VALUE\n" off the front of `rest`; nullopt when the next
// line is another one.
std::optional<std::string_view> TakeField(std::string_view& rest, std::string_view key) {
  // The size test comes first because rest[key.size()] must exist. On failure `rest` stays as it
  // was.
  if (rest.size() <= key.size() || rest.substr(0, key.size()) != key || rest[key.size()] != ' ') return std::nullopt;
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // For "kind module\n" and key "kind", `end` is 11, so the value is the 6 characters from
  // position 5: "module".
  const std::string_view value = rest.substr(key.size() + 1, end - key.size() - 1);
  rest.remove_prefix(end + 1);
  return value;
}

// Starts from a fresh verdict, so a refused record hands out none of the fields read so far. The
// key id stays all zero for refusals made before the trailer was read.
RecordVerdict Refuse(RecordCheck check, std::string message, KeyId keyId = {}) {
  RecordVerdict verdict;
  verdict.check = check;
  verdict.keyId = keyId;
  verdict.message = std::move(message);
  return verdict;
}

RecordVerdict Malformed(std::string_view field, std::string_view should, KeyId keyId) {
  return Refuse(RecordCheck::Malformed,
                "release record field \"" + std::string(field) + "\" is missing or not " + std::string(should), keyId);
}

// The fields of a body whose signature held.
RecordVerdict ReadBody(std::string_view body, KeyId keyId) {
  RecordVerdict verdict;
  verdict.keyId = keyId;
  ReleaseRecord& r = verdict.record;
  // VerifyReleaseRecord has made sure that the first newline lies inside the body, so find can't
  // fail here.
  std::string_view rest = body.substr(body.find('\n') + 1);  // the format line was read before

  const auto kind = TakeField(rest, "kind");
  // A missing line leaves `kind` empty, which equals neither word and so falls through to the
  // refusal.
  if (kind == "module") {
    r.kind = ReleaseKind::Module;
  } else if (kind == "bundle") {
    r.kind = ReleaseKind::Bundle;
  } else {
    return Malformed("kind", "\"module\" or \"bundle\"", keyId);
  }
  const auto game = TakeField(rest, "game");
  if (!game || !IsSafeName(*game)) return Malformed("game", "a plain name", keyId);
  r.game = std::string(*game);
  const auto version = TakeField(rest, "version");
  // The limit is the largest int32, so the cast below keeps the value.
  const auto versionValue = version ? ReadPlainNumber(*version, 2147483647) : std::nullopt;
  if (!versionValue) return Malformed("version", "a plain number from 0 to 2147483647", keyId);
  r.version = static_cast<std::int32_t>(*versionValue);
  const auto size = TakeField(rest, "size");
  const auto sizeValue = size ? ReadPlainNumber(*size, kReleaseMaxFileSize) : std::nullopt;
  if (!sizeValue || *sizeValue == 0) return Malformed("size", "a plain number of bytes above 0", keyId);
  r.size = *sizeValue;
  const auto digest = TakeField(rest, "sha256");
  if (!digest || !ReadHex(*digest, r.sha256.data(), r.sha256.size())) {
    return Malformed("sha256", "64 lowercase hex digits", keyId);
  }
  // Each TakeField removed its line, so anything left is an extra or repeated line. The reader
  // refuses it even though the signature covers it.
  if (!rest.empty()) return Refuse(RecordCheck::Malformed, "release record has lines this reader does not know", keyId);
  verdict.check = RecordCheck::Ok;
  verdict.message = std::string("release record verified: ") + ReleaseKindName(r.kind) + " " + r.game + " version " +
                    std::to_string(r.version);
  return verdict;
}

}  // namespace

const char* ReleaseKindName(ReleaseKind kind) { return kind == ReleaseKind::Module ? "module" : "bundle"; }

std::string Sha256Hex(const Sha256& digest) { return ToHex(digest.data(), digest.size()); }

// The lines must stand in the order in which ReadBody takes them. The fields are written as given,
// without ReadBody's checks: a size of 0 would be signed here and refused there.
std::string SignReleaseRecord(const ReleaseRecord& r, const SecretKey& secretKey) {
  std::string body = std::string(kMagic) + std::to_string(kReleaseRecordFormat) + "\n";
  body += std::string("kind ") + ReleaseKindName(r.kind) + "\n";
  body += "game " + r.game + "\n";
  body += "version " + std::to_string(r.version) + "\n";
  body += "size " + std::to_string(r.size) + "\n";
  body += "sha256 " + Sha256Hex(r.sha256) + "\n";
  return SignReleaseRecordBody(body, secretKey);
}

std::string SignReleaseRecordBody(std::string_view body, const SecretKey& secretKey) {
  EnsureSodium();
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                       secretKey.data());
  // The id is derived from the signing key itself, so the trailer can't name a different key than
  // the one that signed.
  const KeyId id = PublicKeyId(PublicKeyOf(secretKey));
  std::string text(body);
  text += kSignatureKey;
  text += ToHex(id.data(), id.size());
  text += ' ';
  text += ToHex(signature, sizeof signature);
  text += '\n';
  return text;
}

RecordVerdict VerifyReleaseRecord(std::string_view text, std::span<const PublicKey> trustedKeys) {
  EnsureSodium();
  if (text.empty()) return Refuse(RecordCheck::Empty, "release record is empty");
  if (text.size() > kReleaseRecordMaxSize) {
    return Refuse(RecordCheck::TooLarge,
                  "release record is longer than " + std::to_string(kReleaseRecordMaxSize) + " bytes");
  }
  // The format line comes first, so that a later format is told apart from damage.
  if (text.substr(0, kMagic.size()) != kMagic) return Refuse(RecordCheck::Malformed, "not a release record");
  // The number lies between the magic and the first newline. A text starting with "tarvix release
  // record 2\n" is reported as an unsupported format whatever follows, since a later format may
  // end in another kind of trailer.
  const std::size_t formatEnd = text.find('\n');
  const auto format = formatEnd == std::string_view::npos
                          ? std::nullopt
                          : ReadPlainNumber(text.substr(kMagic.size(), formatEnd - kMagic.size()), UINT32_MAX);
  if (!format) return Refuse(RecordCheck::Malformed, "not a release record");
  if (*format != kReleaseRecordFormat) {
    return Refuse(RecordCheck::UnsupportedFormat,
                  "release record format " + std::to_string(*format) + " is not supported");
  }

  // The trailer is 10 + 16 + 1 + 128 + 1 = 156 bytes. Requiring it after the format line keeps the
  // two from overlapping and the subtraction below from wrapping.
  if (text.size() < formatEnd + 1 + kTrailerSize) return Refuse(RecordCheck::Malformed, "release record has no signature line");
  // The trailer is counted from the end, not searched for, so a line in the body that starts with
  // "signature " can't be taken for it.
  const std::string_view body = text.substr(0, text.size() - kTrailerSize);
  const std::string_view trailer = text.substr(body.size());
  KeyId keyId{};
  unsigned char signature[crypto_sign_BYTES];
  if (trailer.substr(0, kSignatureKey.size()) != kSignatureKey ||
      !ReadHex(trailer.substr(kSignatureKey.size(), kKeyIdHex), keyId.data(), keyId.size()) ||
      trailer[kSignatureKey.size() + kKeyIdHex] != ' ' ||
      !ReadHex(trailer.substr(kSignatureKey.size() + kKeyIdHex + 1, kSignatureHex), signature, sizeof signature) ||
      trailer.back() != '\n') {
    return Refuse(RecordCheck::Malformed, "release record has no signature line");
  }
  // The id only selects which key to try; the signature check below is what proves the record. An
  // empty key list ends as OtherKey.
  const auto key = std::find_if(trustedKeys.begin(), trustedKeys.end(),
                                [&](const PublicKey& k) { return PublicKeyId(k) == keyId; });
  if (key == trustedKeys.end()) {
    return Refuse(RecordCheck::OtherKey, "release record is signed with another key than this build trusts", keyId);
  }
  // Covers the format line as well as the fields, exactly the bytes SignReleaseRecordBody was
  // given.
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                  key->data()) != 0) {
    return Refuse(RecordCheck::BadSignature, "release record signature does not verify", keyId);
  }
  return ReadBody(body, keyId);
}

std::string ReleaseRecordUrl(std::string_view fileUrl) {
  // find returns npos, the largest value, for a missing character, so min gives whichever mark
  // comes first. "lib.so?v=7" becomes "lib.so.record?v=7".
  const std::size_t pathEnd = std::min(fileUrl.find('?'), fileUrl.find('#'));
  if (pathEnd == std::string_view::npos) return std::string(fileUrl) + kReleaseRecordSuffix;
  return std::string(fileUrl.substr(0, pathEnd)) + kReleaseRecordSuffix + std::string(fileUrl.substr(pathEnd));
}

}  // namespace tarvix::platform
