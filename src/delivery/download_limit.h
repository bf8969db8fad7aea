// The largest file the KorvelStore flow downloads. A file's own release
// record gives its exact size, and the download stops past it; this setting
// bounds what any record may ask for, so that no record, even a signed one,
// can have the game fetch and store more than a release of it could be.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/component.h"

namespace tarvix::delivery {

// The game's bundle is about 5 MB and its code module about 12 MB (with
// debugging information): a few times that, far from the half a gigabyte a
// phone cannot spare.
inline constexpr std::uint64_t kDefaultMaxDownloadBytes = 32ull << 20;

// Beside the loader, replaces the limit (a game with larger content, benchmarks).
class DownloadLimit : public platform::ComponentOf<DownloadLimit> {
 public:
  static constexpr std::string_view kTypeName = "DownloadLimit";
  std::uint64_t bytes = kDefaultMaxDownloadBytes;
};

}  // namespace tarvix::delivery
