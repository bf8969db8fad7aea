// The check of a downloaded file against its release record, fed as the
// bytes arrive, so that a download never has to be held whole to be checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/module/release_record.h"

namespace tarvix::platform {

class ReleaseDigest {
 public:
  ReleaseDigest();
  void Update(std::string_view bytes);
  std::uint64_t Size() const { return size_; }
  // SHA-256 of the bytes so far; more may follow.
  Sha256 Digest() const;
  // The bytes so far are exactly the file the record describes.
  bool Matches(const ReleaseRecord& record) const;
  // More bytes arrived than the record allows: the download can stop here.
  bool Overruns(const ReleaseRecord& record) const { return size_ > record.size; }

 private:
  // libsodium's SHA-256 state (104 bytes), kept opaque so that its header
  // stays out of the callers.
  alignas(16) unsigned char state_[128];
  std::uint64_t size_ = 0;
};

// A file held whole, against its record.
bool FileMatchesRecord(std::string_view file, const ReleaseRecord& record);
// A stored file, read in pieces (never held whole), against its record; false
// when it cannot be read. A file of another size is not read at all.
bool StoredFileMatchesRecord(const std::filesystem::path& path, const ReleaseRecord& record);

}  // namespace tarvix::platform
