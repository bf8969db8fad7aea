// Sound: every effect plays once on the first idle source of the pool; the sound
// switch mutes the whole pool without stopping it.
#include "controller/tarvix.h"
#include "platform/storage/preferences.h"
#include "platform/engine.h"

namespace tarvix {

platform::AudioSource* Tarvix::FirstIdleSource() const {
  for (const auto& ref : audioSources) {
    platform::AudioSource* source = ref.Get();
    if (source && !source->IsPlaying()) return source;
  }
  return nullptr;
}

void Tarvix::PlayEffect(const platform::AudioClip* clip) {
  // Every source busy: the effect is dropped, and no source is interrupted.
  if (platform::AudioSource* source = FirstIdleSource()) source->PlayOneShot(clip);
}

void Tarvix::PlayBlockSound(BlockSound sound) {
  switch (sound) {
    case BlockSound::Picking: PlayEffect(pickingSFX); break;
    case BlockSound::Placing: PlayEffect(placingSFX); break;
    case BlockSound::IncorrectPlacement: PlayEffect(incorrectPlacementSFX); break;
    case BlockSound::RowCompleted: PlayEffect(rowCompletedSFX); break;
  }
}

void Tarvix::volumeFunctions() {
  const bool wasOn = volumeStatus;
  volumeStatus = !wasOn;
  for (const auto& ref : audioSources) {
    if (auto* source = ref.Get()) source->SetMute(wasOn);
  }
  if (auto* icon = volumeIcon.Get()) icon->sprite = wasOn ? soundOff : soundOn;
  // The switch survives a restart of the application: 0 on, 1 off.
  currentSoundState = volumeStatus ? 0 : 1;
  GetEngine().GetPreferences().SetInt(soundStringPrefs, currentSoundState);
}

void Tarvix::ApplyStoredSoundState() {
  if (currentSoundState != 1) return;
  volumeStatus = false;
  for (const auto& ref : audioSources) {
    if (auto* source = ref.Get()) source->SetMute(true);
  }
  if (auto* icon = volumeIcon.Get()) icon->sprite = soundOff;
}

}  // namespace tarvix
