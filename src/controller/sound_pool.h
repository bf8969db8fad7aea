// The pool of sources every effect plays on: once, on the first idle source,
// dropped when all are busy; the sound switch mutes the whole pool.
#pragma once

#include <vector>

#include "platform/core/handle.h"

namespace tarvix {

namespace platform {
class AudioSource;
struct AudioClip;
}  // namespace platform

struct SoundPool {
  std::vector<platform::Ref<platform::AudioSource>> sources;

  // The first source that is not playing, or nullptr when all are busy.
  platform::AudioSource* FirstIdle() const;
  // Plays a clip once on the first idle source; no source is interrupted.
  void Play(const platform::AudioClip* clip) const;
  void SetMute(bool mute) const;
  // The source's place in the pool, or -1 when it is not one of the pool's.
  int IndexOf(platform::Handle source) const;
};

}  // namespace tarvix
