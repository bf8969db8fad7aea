// What the player's side takes from the network: a verified release record
// is taken only for the kind and game asked for, never older than what is
// stored (rollback), and only under the number the main document announces
// (an older release served under a newer number is a replay). The version
// then stored is the record's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/module/release_record.h"

namespace tarvix::platform {

enum class ReleaseRuling { Take, OtherKind, OtherGame, Rollback, Replay, NotAnnounced };

// `storedVersion` is the version of the verified record already kept (0 when
// none); `announcedVersion` is the main document's number, absent when the
// document gave no plain version. A stored file checked again at start is
// judged with the stored version as the announced one.
ReleaseRuling JudgeRelease(const ReleaseRecord& record, ReleaseKind kind, std::string_view game,
                           std::int32_t storedVersion, std::optional<std::int32_t> announcedVersion);

// One plain sentence for the log.
std::string DescribeRuling(ReleaseRuling ruling, const ReleaseRecord& record, std::int32_t storedVersion,
                           std::optional<std::int32_t> announcedVersion);

}  // namespace tarvix::platform
