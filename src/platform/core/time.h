// Frame time. Game time advances by the frame's real duration times the global
// time scale; real time since launch comes from the backend's monotonic clock.
#pragma once

#include <cstdint>

namespace tarvix::platform {

struct Time {
  float timeScale = 1.0f;
  float deltaTime = 0.0f;           // scaled duration of the last frame, seconds
  float unscaledDeltaTime = 0.0f;   // real duration of the last frame, seconds
  double gameTime = 0.0;            // sum of scaled frame durations
  double realtimeSinceStartup = 0.0;
  std::uint64_t frameCount = 0;    // the running frame; between frames, the next one
  bool inFrame = false;             // a frame is running
  int targetFrameRate = -1;         // -1: the backend's own pace
};

}  // namespace tarvix::platform
