/*
 * Hashes bytes with libsodium's streaming SHA-256 and compares count and digest with a release
 * record. The constructor starts the state, Update feeds it and keeps the count, and Matches
 * finishes a copy of it. The two free functions run one such object over a buffer or over a stored
 * file, after comparing sizes first.
 */
#include "platform/module/release_digest.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace tarvix::platform {
namespace {

static_assert(sizeof(crypto_hash_sha256_state) <= 128, "ReleaseDigest::state_ must hold libsodium's SHA-256 state");
static_assert(alignof(crypto_hash_sha256_state) <= 16, "ReleaseDigest::state_ must be aligned for libsodium's state");

// The header keeps the state as raw bytes; the two assertions above make this cast fit in size and
// alignment.
crypto_hash_sha256_state* State(unsigned char* bytes) { return reinterpret_cast<crypto_hash_sha256_state*>(bytes); }

}  // namespace

ReleaseDigest::ReleaseDigest() {
  if (sodium_init() < 0) std::abort();
  crypto_hash_sha256_init(State(state_));
}

void ReleaseDigest::Update(std::string_view bytes) {
  crypto_hash_sha256_update(State(state_), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  size_ += bytes.size();
}

Sha256 ReleaseDigest::Digest() const {
  // Finishing consumes the state, so a copy is finished and the stream goes on.
  crypto_hash_sha256_state copy;
  std::memcpy(&copy, state_, sizeof copy);
  Sha256 digest{};
  crypto_hash_sha256_final(&copy, digest.data());
  return digest;
}

bool ReleaseDigest::Matches(const ReleaseRecord& record) const {
  // The cheap count comparison comes first, so a partial download is turned down without finishing
  // a hash.
  if (size_ != record.size) return false;
  const Sha256 digest = Digest();
  return sodium_memcmp(digest.data(), record.sha256.data(), digest.size()) == 0;
}

bool FileMatchesRecord(std::string_view file, const ReleaseRecord& record) {
  if (file.size() != record.size) return false;  // no hashing of a file that cannot match
  ReleaseDigest digest;
  digest.Update(file);
  return digest.Matches(record);
}

bool StoredFileMatchesRecord(const std::filesystem::path& path, const ReleaseRecord& record) {
  std::error_code ec;
  // The error code overload doesn't throw; a failed size query sets ec, which also ends in false.
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != record.size || ec) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  ReleaseDigest digest;
  std::vector<char> piece(1 << 20);
  // Stops past the record's size, in case the file grows while it is read.
  while (in && !digest.Overruns(record)) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short, so gcount, not the buffer's size, says how many bytes
    // are new.
    digest.Update(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end sets eof and fail but not bad, so only a real read error is refused here.
  return !in.bad() && digest.Matches(record);
}

}  // namespace tarvix::platform
