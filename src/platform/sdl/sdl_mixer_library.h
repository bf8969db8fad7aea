// SDL_mixer's functions the sound device calls, through one table. Where the
// build says so (the desktop), the library is loaded when sound is first
// wanted rather than when the program starts: it brings some fifty codec and
// sound-server libraries with it, which would otherwise all be mapped before
// the first frame. Elsewhere (Android) the table points at the linked library.
#pragma once

#include <SDL_mixer.h>

namespace tarvix::platform {

struct MixerLibrary {
  decltype(&Mix_Linked_Version) LinkedVersion = nullptr;
  decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_SetPostMix) SetPostMix = nullptr;
  decltype(&Mix_LoadWAV_RW) LoadWavRw = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_Playing) Playing = nullptr;
  decltype(&Mix_Volume) Volume = nullptr;
};

// The table, loaded on the first call (from any thread; later calls wait for
// the first). Null when the library is missing or is not SDL_mixer 2: the
// game then plays in silence, as with no sound card.
const MixerLibrary* Mixer();

}  // namespace tarvix::platform
