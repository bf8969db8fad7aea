#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <filesystem>

#include "platform/core/assets.h"

namespace tarvix::platform {

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open() {
  if (open_) return true;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return false;
  Mix_AllocateChannels(kChannels);
  open_ = true;
  return true;
}

void SdlAudio::Close() {
  if (open_) {
    Mix_HaltChannel(-1);
    for (auto& [clip, chunk] : chunks_) {
      if (chunk) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    open_ = false;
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
      chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1);
    }
  } else if (!clip.file.empty()) {
    const std::string folder = assets_ ? assets_->contentFolder : std::string();
    const std::string path = folder.empty() ? clip.file : (std::filesystem::path(folder) / clip.file).string();
    chunk = Mix_LoadWAV(path.c_str());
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
  if (!open_) return -1;
  Mix_Chunk* chunk = Load(clip);
  if (!chunk) return -1;
  const int first = (source < 0 ? 0 : source % kSources) * kChannelsPerSource;
  for (int channel = first; channel < first + kChannelsPerSource; ++channel) {
    if (Mix_Playing(channel)) continue;
    // Volume before play, so a muted start is never heard for a moment.
    Mix_Volume(channel, muted ? 0 : MIX_MAX_VOLUME);
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return -1;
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
  Mix_HaltChannel(channel);
  owner_[static_cast<std::size_t>(channel)] = -1;
}

void SdlAudio::SetMuted(int voice, bool muted) {
  const int channel = ChannelOf(voice);
  if (channel >= 0) Mix_Volume(channel, muted ? 0 : MIX_MAX_VOLUME);
}

bool SdlAudio::Playing(int voice) const {
  const int channel = ChannelOf(voice);
  return channel >= 0 && Mix_Playing(channel) != 0;
}

int SdlAudio::Volume(int voice) const {
  const int channel = ChannelOf(voice);
  return channel >= 0 ? Mix_Volume(channel, -1) : -1;
}

}  // namespace tarvix::platform
