// The headless backend: no window, no audio device, a virtual clock that
// advances a fixed step each frame. The same seed and input give the same run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
  void EndFrame(const Time&) override;
  AudioDevice& Audio() override { return audio_; }

  // Queues an event for the next frame's poll.
  void Push(InputEvent event) { queued_.push_back(event); }
  void SetScreen(ScreenSize screen) { screen_ = screen; }
  std::uint64_t Frames() const { return frames_; }

  // While `busy` holds (a request is in flight), the virtual clock never runs
  // ahead of the wall clock: each frame's end waits until the wall clock has
  // caught up with it, so time-outs and waits mean what they mean in a window.
  // Otherwise frames run as fast as they can.
  void HoldToWallClockWhile(std::function<bool()> busy) { busy_ = std::move(busy); }

 private:
  using Clock = std::chrono::steady_clock;
  std::function<bool()> busy_;
  bool holding_ = false;
  double holdVirtual_ = 0.0;   // virtual time at which the hold began
  Clock::time_point holdWall_;  // wall time at which it began

  ScreenSize screen_;
  RuntimePlatform platform_;
  NullAudioDevice audio_;
  std::vector<InputEvent> queued_;
  std::uint64_t frames_ = 0;
};

}  // namespace tarvix::platform
