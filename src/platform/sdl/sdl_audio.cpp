#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/assets.h"

namespace tarvix::platform {
namespace {

constexpr int kRate = 44100;
// Every voice a little under its own level, so that two at once seldom need the limiter.
constexpr float kMasterGain = 0.7f;
// The loudest sample that leaves: a little under full scale, so that a
// conversion to 16 bits cannot round up into clipping.
constexpr float kCeiling = 0.95f;
// How quickly the limiter lets go after a peak: about 80 ms back to full gain.
const float kRelease = 1.0f - std::exp(-1.0f / (0.08f * kRate));

}  // namespace

void SdlAudio::LimitMix(void* self, Uint8* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  float* samples = reinterpret_cast<float*>(stream);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  float gain = audio->limiterGain_;
  for (int i = 0; i < frames; ++i) {
    float& left = samples[2 * i];
    float& right = samples[2 * i + 1];
    const float peak = std::max(std::abs(left), std::abs(right)) * kMasterGain;
    // Down at once to what keeps this frame under the ceiling; back up slowly.
    const float wanted = peak * gain > kCeiling ? kCeiling / peak : 1.0f;
    gain = wanted < gain ? wanted : gain + (wanted - gain) * kRelease;
    left = std::clamp(left * kMasterGain * gain, -kCeiling, kCeiling);
    right = std::clamp(right * kMasterGain * gain, -kCeiling, kCeiling);
  }
  audio->limiterGain_ = gain;
}

SdlAudio::~SdlAudio() {
  Close();
  loader_.Wait();
}

void SdlAudio::OpenSoon() {
  if (open_ || wanted_) return;
  wanted_ = true;
  loader_ = Job::Start([] { Mixer(); }, Job::Kind::Quiet);
}

void SdlAudio::OpenIfWanted() {
  if (wanted_) Open();
}

bool SdlAudio::Open() {
  wanted_ = false;
  loader_.Wait();
  if (open_) return true;
  const MixerLibrary* mix = Mixer();
  if (!mix) return false;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
  }
  // Floating point, stereo, exactly: the mixer then adds voices without clipping them, and the limiter sees the sum.
  if (mix->OpenAudioDevice(kRate, AUDIO_F32SYS, 2, 1024, nullptr, 0) != 0) return false;
  mix->AllocateChannels(kChannels);
  limiterGain_ = 1.0f;
  mix->SetPostMix(&SdlAudio::LimitMix, this);
  mix_ = mix;
  open_ = true;
  return true;
}

void SdlAudio::Close() {
  wanted_ = false;
  if (open_) {
    mix_->HaltChannel(-1);
    mix_->SetPostMix(nullptr, nullptr);
    for (auto& [clip, chunk] : chunks_) {
      if (chunk) mix_->FreeChunk(chunk);
    }
    mix_->CloseAudio();
    open_ = false;
    mix_ = nullptr;
  }
  chunks_.clear();
  owner_.assign(kChannels, -1);
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

Mix_Chunk* SdlAudio::Load(const AudioClip& clip) {
  auto it = chunks_.find(&clip);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = nullptr;
  if (clip.file.rfind(AssetStore::kMemoryFilePrefix, 0) == 0) {
    // A sound held in memory (a bundle's) is read from its bytes, never from the folder.
    if (std::shared_ptr<const std::string> bytes = assets_ ? assets_->MemoryFile(clip.file) : nullptr) {
      chunk = mix_->LoadWavRw(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
    }
  } else if (!clip.file.empty()) {
    const std::string path = assets_ ? assets_->FilePlace(clip.file) : clip.file;
    chunk = mix_->LoadWavRw(SDL_RWFromFile(path.c_str(), "rb"), 1);
  }
  chunks_[&clip] = chunk;  // a miss is remembered too: no retry every start
  return chunk;
}

int SdlAudio::ChannelOf(int voice) const {
  if (voice < 0) return -1;
  const int channel = voice % kChannels;
  return owner_[static_cast<std::size_t>(channel)] == voice ? channel : -1;
}

int SdlAudio::Start(int source, const AudioClip& clip, bool loop, bool muted) {
  if (!open_ && wanted_) Open();  // a sound before the device's planned opening: it opens now
  if (!open_) return -1;
  Mix_Chunk* chunk = Load(clip);
  if (!chunk) return -1;
  const int first = (source < 0 ? 0 : source % kSources) * kChannelsPerSource;
  for (int channel = first; channel < first + kChannelsPerSource; ++channel) {
    if (mix_->Playing(channel)) continue;
    // Volume before play, so a muted start is never heard for a moment.
    mix_->Volume(channel, muted ? 0 : MIX_MAX_VOLUME);
    if (mix_->PlayChannelTimed(channel, chunk, loop ? -1 : 0, -1) < 0) return -1;
    nextVoice_ = (nextVoice_ + 1) % (1 << 24);
    const int voice = nextVoice_ * kChannels + channel;
    owner_[static_cast<std::size_t>(channel)] = voice;
    return voice;
  }
  return -1;  // every channel of the source busy: the sound is dropped
}

void SdlAudio::Stop(int voice) {
  const int channel = ChannelOf(voice);
  if (channel < 0) return;
  mix_->HaltChannel(channel);
  owner_[static_cast<std::size_t>(channel)] = -1;
}

void SdlAudio::SetMuted(int voice, bool muted) {
  const int channel = ChannelOf(voice);
  if (channel >= 0) mix_->Volume(channel, muted ? 0 : MIX_MAX_VOLUME);
}

bool SdlAudio::Playing(int voice) const {
  const int channel = ChannelOf(voice);
  return channel >= 0 && mix_->Playing(channel) != 0;
}

int SdlAudio::Volume(int voice) const {
  const int channel = ChannelOf(voice);
  return channel >= 0 ? mix_->Volume(channel, -1) : -1;
}

}  // namespace tarvix::platform
