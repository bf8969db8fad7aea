// The headless backend: no window, no audio device, a virtual clock that
// advances a fixed step each frame. The same seed and input give the same run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace tarvix::platform {

class NullAudioDevice : public AudioDevice {
 public:
  int OpenSource() override { return 0; }
  int Start(int, const AudioClip&, bool, bool) override { return -1; }
  void Stop(int) override {}
  void SetMuted(int, bool) override {}
};

class HeadlessBackend : public Backend {
 public:
  static constexpr double kFrameStep = 1.0 / 60.0;

  explicit HeadlessBackend(ScreenSize screen = {}, RuntimePlatform platform = RuntimePlatform::Desktop)
      : screen_(screen), platform_(platform) {}

  // Real time since launch is frames times the step.
  double Now() override { return static_cast<double>(frames_) * kFrameStep; }
  void PollEvents(std::vector<InputEvent>& out) override;
  ScreenSize Screen() const override { return screen_; }
  RuntimePlatform Platform() const override { return platform_; }
  void Present(Engine&) override {}
  void EndFrame(const Time&) override { ++frames_; }
  AudioDevice& Audio() override { return audio_; }

  // Queues an event for the next frame's poll.
  void Push(InputEvent event) { queued_.push_back(event); }
  void SetScreen(ScreenSize screen) { screen_ = screen; }
  std::uint64_t Frames() const { return frames_; }

 private:
  ScreenSize screen_;
  RuntimePlatform platform_;
  NullAudioDevice audio_;
  std::vector<InputEvent> queued_;
  std::uint64_t frames_ = 0;
};

}  // namespace tarvix::platform
