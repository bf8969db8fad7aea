/*
 * Decides whether a release record may be taken and words that decision for the log. JudgeRelease
 * returns the first rule that fails, so the order of its tests decides which reason is reported.
 * DescribeRuling must get the same record and versions to describe it correctly.
 */
#include "platform/module/release_rules.h"

namespace tarvix::platform {

ReleaseRuling JudgeRelease(const ReleaseRecord& record, ReleaseKind kind, std::string_view game,
                           std::int32_t storedVersion, std::optional<std::int32_t> announcedVersion) {
  if (record.kind != kind) return ReleaseRuling::OtherKind;
  if (record.game != game) return ReleaseRuling::OtherGame;
  // An equal version passes, so the stored release can be judged again. With 5 stored and 8
  // announced, record 4 is a Rollback, 7 a Replay and 8 is taken.
  if (record.version < storedVersion) return ReleaseRuling::Rollback;
  if (!announcedVersion) return ReleaseRuling::NotAnnounced;
  if (record.version != *announcedVersion) return ReleaseRuling::Replay;
  return ReleaseRuling::Take;
}

std::string DescribeRuling(ReleaseRuling ruling, const ReleaseRecord& record, std::int32_t storedVersion,
                           std::optional<std::int32_t> announcedVersion) {
  const std::string what = std::string(ReleaseKindName(record.kind)) + " " + record.game + " version " +
                           std::to_string(record.version);
  switch (ruling) {
    case ReleaseRuling::Take:
      return what + " taken";
    case ReleaseRuling::OtherKind:
      return what + " refused: the record is for another kind of file";
    case ReleaseRuling::OtherGame:
      return what + " refused: the record is for another game";
    case ReleaseRuling::Rollback:
      return what + " refused: older than the stored version " + std::to_string(storedVersion);
    case ReleaseRuling::NotAnnounced:
      return what + " refused: the main document announces no plain version";
    case ReleaseRuling::Replay:
      // JudgeRelease gives Replay only when a version was announced; the 0 merely covers other
      // callers.
      return what + " refused: the main document announces version " + std::to_string(announcedVersion.value_or(0));
  }
  return what + " refused";
}

}  // namespace tarvix::platform
