// A stored file of the KorvelStore edition and the release record kept beside
// it (FILE.record): the record it was taken under, verified again at every
// start, is what says which release the player has. A file whose record is
// missing, does not verify, names another game or kind, or does not match the
// file counts as no file; its version is the record's, never a document's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/module/release_record.h"

namespace tarvix::delivery {

struct StoredRelease {
  // The kept record, when it verifies: the release last taken, and the floor
  // below which no download is taken, even while its file is unusable.
  std::optional<platform::ReleaseRecord> record;
  bool fileMatches = false;  // the file is the one its record names
  std::string problem;       // why the file counts as absent, for the log
  bool Usable() const { return record && fileMatches; }
  std::int32_t Version() const { return record ? record->version : 0; }
};

// Where a stored file's record lives.
std::filesystem::path StoredRecordPath(const std::filesystem::path& file);

// Reads and checks the file and its record; reads the whole file, so it
// belongs on a worker thread. No trusted key: nothing is usable.
StoredRelease CheckStoredRelease(const std::filesystem::path& file, platform::ReleaseKind kind, const std::string& game,
                                 std::span<const platform::PublicKey> keys);

}  // namespace tarvix::delivery
