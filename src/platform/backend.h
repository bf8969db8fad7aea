// The contract every backend implements (headless/, sdl/). The frame loop calls
// these and nothing else of the machine; no game code sees a backend header.
#pragma once

#include <vector>

#include "platform/core/input.h"

namespace tarvix::platform {

class Engine;
struct AudioClip;
struct Time;

enum class RuntimePlatform { Desktop, Android };

struct ScreenSize {
  int width = 1080;
  int height = 1920;
};

// Sound output. A voice is one playing clip; ids are the device's own.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // A new source of sound: it gets channels of its own, enough for its clip and
  // the one-shots that overlap it. Returns the source's id.
  virtual int OpenSource() = 0;
  // Starts a clip on a source's channels; returns a voice id (negative: nothing started).
  virtual int Start(int source, const AudioClip& clip, bool loop, bool muted) = 0;
  virtual void Stop(int voice) = 0;
  virtual void SetMuted(int voice, bool muted) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Monotonic seconds since launch, unaffected by the time scale.
  virtual double Now() = 0;
  // Appends the input events that arrived since the last call.
  virtual void PollEvents(std::vector<InputEvent>& out) = 0;
  virtual ScreenSize Screen() const = 0;
  virtual RuntimePlatform Platform() const = 0;
  // Draws the scene as it stands (phase 5).
  virtual void Present(Engine& engine) = 0;
  // Ends the frame: waits for the next one (or advances a virtual clock).
  virtual void EndFrame(const Time& time) = 0;
  virtual AudioDevice& Audio() = 0;
};

}  // namespace tarvix::platform
