// How long the KorvelStore content flow may wait on the network. Past it the
// flow starts the stored game, or the built-in one, and abandons what is still
// downloading for this run: requests end, nothing is stored or recorded, and
// the next start tries again.
#pragma once

#include <string_view>

#include "platform/core/component.h"

namespace tarvix::delivery {

// Real time from the flow's start (the loader's first frame): long enough for
// a document and a small update on a slow mobile link, short enough that a
// player with a stored game never watches the loading screen for long.
inline constexpr double kContentDeadlineSeconds = 20.0;

// Beside the loader, replaces the deadline (tests and slow test machines).
class ContentDeadline : public platform::ComponentOf<ContentDeadline> {
 public:
  static constexpr std::string_view kTypeName = "ContentDeadline";
  double seconds = kContentDeadlineSeconds;
};

}  // namespace tarvix::delivery
