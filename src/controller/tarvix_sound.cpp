// Sound: every effect plays once on the first idle source of the pool; the sound
// switch mutes the whole pool without stopping it.
#include "controller/tarvix.h"
#include "platform/storage/preferences.h"
#include "platform/engine.h"

namespace tarvix {

platform::AudioSource* SoundPool::FirstIdle() const {
  for (const auto& ref : sources) {
    platform::AudioSource* source = ref.Get();
    if (source && !source->IsPlaying()) return source;
  }
  return nullptr;
}

void SoundPool::Play(const platform::AudioClip* clip) const {
  if (platform::AudioSource* source = FirstIdle()) source->PlayOneShot(clip);
}

void SoundPool::SetMute(bool mute) const {
  for (const auto& ref : sources) {
    if (auto* source = ref.Get()) source->SetMute(mute);
  }
}

int SoundPool::IndexOf(platform::Handle source) const {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].GetHandle() == source) return static_cast<int>(i);
  }
  return -1;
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
  sounds.SetMute(wasOn);
  if (auto* icon = bindings.volumeIcon.Get()) icon->sprite = wasOn ? soundOff : soundOn;
  // The switch survives a restart of the application: 0 on, 1 off.
  currentSoundState = volumeStatus ? 0 : 1;
  GetEngine().GetPreferences().SetInt(soundStringPrefs, currentSoundState);
}

void Tarvix::ApplyStoredSoundState() {
  if (currentSoundState != 1) return;
  volumeStatus = false;
  sounds.SetMute(true);
  if (auto* icon = bindings.volumeIcon.Get()) icon->sprite = soundOff;
}

}  // namespace tarvix
