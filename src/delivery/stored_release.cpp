/*
 * Decides whether a stored file may be used, going by the release record kept next to it.
 * CheckStoredRelease locates the record, reads and verifies it, judges it against the wanted kind
 * and game, and last compares the file itself. A failed step before that comparison returns early
 * with its reason in problem; a record that passed stays in the result even when the file does not
 * match.
 */
#include "delivery/stored_release.h"

#include <system_error>

#include "platform/module/release_digest.h"
#include "platform/module/release_rules.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {

std::filesystem::path StoredRecordPath(const std::filesystem::path& file) {
  return file.string() + platform::kReleaseRecordSuffix;
}

StoredRelease CheckStoredRelease(const std::filesystem::path& file, platform::ReleaseKind kind, const std::string& game,
                                 std::span<const platform::PublicKey> keys) {
  StoredRelease stored;
  const std::string what = std::string("stored ") + platform::ReleaseKindName(kind);
  const std::filesystem::path recordPath = StoredRecordPath(file);
  std::error_code ec;
  const auto recordSize = std::filesystem::file_size(recordPath, ec);
  if (ec || !platform::FileExists(recordPath)) {
    stored.problem = what + " has no release record";
    return stored;
  }
  // A record is at most 1 KiB: a larger file is not read at all.
  const std::optional<std::string> text = recordSize <= platform::kReleaseRecordMaxSize
                                               ? platform::ReadWholeFile(recordPath)
                                               : std::string(platform::kReleaseRecordMaxSize + 1, ' ');
  if (!text) {
    stored.problem = what + " record cannot be read";
    return stored;
  }
  // An oversized record arrives here as filler one character over the maximum, so it ends in the
  // same refusal as a malformed one.
  const platform::RecordVerdict verdict = platform::VerifyReleaseRecord(*text, keys);
  if (!verdict.Ok()) {
    stored.problem = what + " record refused: " + verdict.message;
    return stored;
  }
  // The record's own version fills both version arguments, so it is weighed against itself and the
  // kind and game are left to decide.
  const platform::ReleaseRuling ruling =
      platform::JudgeRelease(verdict.record, kind, game, verdict.record.version, verdict.record.version);
  if (ruling != platform::ReleaseRuling::Take) {
    stored.problem = what + " record refused: " + platform::DescribeRuling(ruling, verdict.record, 0, std::nullopt);
    return stored;
  }
  stored.record = verdict.record;
  stored.fileMatches = platform::StoredFileMatchesRecord(file, verdict.record);
  if (!stored.fileMatches) {
    stored.problem = what + " does not match its release record (version " + std::to_string(verdict.record.version) +
                     ", " + std::to_string(verdict.record.size) + " bytes)";
  }
  return stored;
}

}  // namespace tarvix::delivery
