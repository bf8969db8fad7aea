/*
 * Plays sounds as voices, each pairing a device handle with an end time on the realtime clock.
 * Whether something is playing is worked out from those times and never asked of the device. The
 * own clip has one slot and one-shots share a list, while all of them go through one device
 * source.
 */
#include "platform/widgets/audio_source.h"

#include <algorithm>

#include "platform/engine.h"

namespace tarvix::platform {

double AudioSource::Now() const { return GetEngine().GetTime().realtimeSinceStartup; }

AudioSource::Voice AudioSource::StartVoice(const AudioClip& c, bool loops, bool oneShot) {
  Engine& engine = GetEngine();
  engine.RecordSound(SoundStart{Now(), &c, Ref<Component>(this), oneShot});
  Voice v;
  v.loops = loops;
  v.endsAt = Now() + c.length;
  AudioDevice& device = engine.GetBackend().Audio();
  // A negative handle means none is open yet; opening at the first sound spares silent sources
  // one.
  if (deviceSource_ < 0) deviceSource_ = device.OpenSource();
  v.device = device.Start(deviceSource_, c, loops, mute_);
  return v;
}

void AudioSource::Release(Voice& v) {
  if (v.device >= 0) GetEngine().GetBackend().Audio().Stop(v.device);
  v.device = -1;
}

void AudioSource::Play() {
  if (!Owner()) return;
  if (ownPlaying_) Release(own_);
  ownPlaying_ = false;
  if (!clip) return;
  own_ = StartVoice(*clip, loop, false);
  ownPlaying_ = true;
}

void AudioSource::PlayOneShot(const AudioClip* shot) {
  if (!shot || !Owner()) return;
  const double now = Now();
  // Ended one-shots leave the list here, before the new one joins, so repeated shots don't pile
  // up.
  std::erase_if(shots_, [now](const Voice& v) { return v.endsAt <= now; });
  shots_.push_back(StartVoice(*shot, false, true));
}

void AudioSource::Stop() {
  if (!Owner()) return;
  if (ownPlaying_) Release(own_);
  ownPlaying_ = false;
  for (Voice& v : shots_) Release(v);
  shots_.clear();
}

bool AudioSource::IsPlaying() const {
  if (!Owner()) return false;
  const double now = Now();
  // ownPlaying_ stays true after a clip runs out, so the time decides: started at 10.0 with length
  // 2.5, it plays until 12.5.
  if (ownPlaying_ && (own_.loops || now < own_.endsAt)) return true;
  return std::any_of(shots_.begin(), shots_.end(), [now](const Voice& v) { return now < v.endsAt; });
}

void AudioSource::SetMute(bool mute) {
  // Stored even without an owner, because StartVoice hands it to later sounds.
  mute_ = mute;
  if (!Owner()) return;
  AudioDevice& device = GetEngine().GetBackend().Audio();
  if (ownPlaying_ && own_.device >= 0) device.SetMuted(own_.device, mute);
  for (const Voice& v : shots_) {
    if (v.device >= 0) device.SetMuted(v.device, mute);
  }
}

}  // namespace tarvix::platform
