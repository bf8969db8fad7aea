// An audio source plays its own clip (music, optionally looping) and any number
// of one-shot clips on top. A clip plays for its length in real time, so
// IsPlaying means the same on every backend; the backend's device makes the sound.
#pragma once

#include <vector>

#include "platform/core/assets.h"
#include "platform/core/component.h"

namespace tarvix::platform {

class AudioSource : public ComponentOf<AudioSource> {
 public:
  static constexpr std::string_view kTypeName = "AudioSource";
  AudioSource() = default;
  // What is playing belongs to the original; a copy starts silent.
  AudioSource(const AudioSource& other)
      : ComponentOf<AudioSource>(other), clip(other.clip), loop(other.loop), mute_(other.mute_) {}
  // (the copy opens a device source of its own when it first plays)

  const AudioClip* clip = nullptr;
  bool loop = false;

  void Play();                              // the own clip, from the start
  void PlayOneShot(const AudioClip* shot);  // on top of what plays
  void Stop();                              // the own clip and every one-shot
  bool IsPlaying() const;
  bool Mute() const { return mute_; }
  // Silences without stopping: playing sounds keep their place and keep the source busy.
  void SetMute(bool mute);

  void OnDestroy() override { Stop(); }

 private:
  struct Voice {
    int device = -1;
    double endsAt = 0.0;  // real time
    bool loops = false;
  };
  double Now() const;
  Voice StartVoice(const AudioClip& c, bool loops, bool oneShot);
  void Release(Voice& v);

  bool mute_ = false;
  int deviceSource_ = -1;  // this source's channels on the audio device
  bool ownPlaying_ = false;
  Voice own_;
  std::vector<Voice> shots_;
};

}  // namespace tarvix::platform
