// Sound through SDL_mixer. Without a device (no sound card, or the dummy driver
// refused) the game runs on silently. Voices are mixed in floating point, where
// a sum above full scale is kept, and a limiter brings the mix under full scale
// before it leaves: a drop that clears six lines starts six line sounds at once,
// and they must come out loud, not clipped. Every clip plays on a channel of its own;
// a voice id names one start on one channel, so stopping a voice that has
// already ended never stops whatever plays on that channel now.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/job_runner.h"
#include "platform/sdl/sdl_mixer_library.h"

namespace tarvix::platform {

class AssetStore;

class SdlAudio : public AudioDevice {
 public:
  // Ten sources, each with channels of its own for its clip and a few one-shots
  // on top; an eleventh source shares the first one's channels.
  static constexpr int kSources = 10;
  static constexpr int kChannelsPerSource = 4;
  static constexpr int kChannels = kSources * kChannelsPerSource;

  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the device; false (and silence) when there is none.
  bool Open();
  // The device is wanted, but not yet: the mixer library loads on a worker
  // now, and the device opens at OpenIfWanted() or at the first Start(),
  // whichever comes first. A program calls this before its first frame and
  // OpenIfWanted() after it.
  void OpenSoon();
  // Opens the device if OpenSoon() asked for it and no attempt was made yet.
  void OpenIfWanted();
  void Close();
  bool IsOpen() const { return open_; }
  // Where clips' files are found.
  void SetAssets(const AssetStore* assets) { assets_ = assets; }

  int OpenSource() override { return nextSource_++; }
  int Start(int source, const AudioClip& clip, bool loop, bool muted) override;
  void Stop(int voice) override;
  void SetMuted(int voice, bool muted) override;

  // What the mixer reports for a voice: still playing, and its channel volume (0..128; -1: voice gone).
  bool Playing(int voice) const;
  int Volume(int voice) const;

 private:
  Mix_Chunk* Load(const AudioClip& clip);
  // The channel the voice still owns, or -1.
  int ChannelOf(int voice) const;

  // Runs on the audio thread over every mixed buffer.
  static void LimitMix(void* self, Uint8* stream, int bytes);

  bool open_ = false;
  bool wanted_ = false;  // OpenSoon() was called, and Open() not yet
  Job loader_;           // loads the mixer library ahead of Open()
  const MixerLibrary* mix_ = nullptr;  // set while open
  float limiterGain_ = 1.0f;  // audio thread only
  bool subsystem_ = false;
  const AssetStore* assets_ = nullptr;
  std::map<const AudioClip*, Mix_Chunk*> chunks_;             // nullptr: the clip has no playable file
  std::vector<int> owner_ = std::vector<int>(kChannels, -1);  // voice on each channel
  int nextVoice_ = 0;
  int nextSource_ = 0;
};

}  // namespace tarvix::platform
