/*
 * Fills the table of SDL_mixer functions once, and hands it out only if filling succeeded. A build
 * setting picks one of two Load versions: look up each symbol in a library opened at run time, or
 * take the linked functions' addresses.
 */
#include "platform/sdl/sdl_mixer_library.h"

#include <SDL.h>

#include <mutex>
#include <type_traits>

namespace tarvix::platform {
namespace {

#ifdef TARVIX_MIXER_LIBRARY_FILE

// Every entry of the table from the library's own symbols; false if one is missing.
bool Resolve(void* library, MixerLibrary& out) {
  // Each slot's own type drives the cast, so a name must be paired with its matching field.
  auto get = [library](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(SDL_LoadFunction(library, name));
    return slot != nullptr;
  };
  return get(out.LinkedVersion, "Mix_Linked_Version") && get(out.OpenAudioDevice, "Mix_OpenAudioDevice") &&
         get(out.CloseAudio, "Mix_CloseAudio") && get(out.AllocateChannels, "Mix_AllocateChannels") &&
         get(out.SetPostMix, "Mix_SetPostMix") && get(out.LoadWavRw, "Mix_LoadWAV_RW") &&
         get(out.FreeChunk, "Mix_FreeChunk") && get(out.PlayChannelTimed, "Mix_PlayChannelTimed") &&
         get(out.HaltChannel, "Mix_HaltChannel") && get(out.Playing, "Mix_Playing") && get(out.Volume, "Mix_Volume");
}

bool Load(MixerLibrary& out) {
  // Kept loaded for the rest of the run: the audio thread may call into it until SDL stops.
  void* library = SDL_LoadObject(TARVIX_MIXER_LIBRARY_FILE);
  if (!library) return false;
  if (!Resolve(library, out)) {
    SDL_UnloadObject(library);
    return false;
  }
  const SDL_version* linked = out.LinkedVersion();
  // Only the major version must match the headers. After a failure the table may hold stale
  // pointers, which Mixer hides by returning null.
  if (!linked || linked->major != SDL_MIXER_MAJOR_VERSION) {
    SDL_UnloadObject(library);
    return false;
  }
  return true;
}

#else

bool Load(MixerLibrary& out) {
  // Filled by position, so keep the order of MixerLibrary's fields; swapping HaltChannel and
  // Playing would still compile.
  out = {&Mix_Linked_Version, &Mix_OpenAudioDevice, &Mix_CloseAudio, &Mix_AllocateChannels,
         &Mix_SetPostMix,     &Mix_LoadWAV_RW,      &Mix_FreeChunk,  &Mix_PlayChannelTimed,
         &Mix_HaltChannel,    &Mix_Playing,         &Mix_Volume};
  return true;
}

#endif

}  // namespace

const MixerLibrary* Mixer() {
  static MixerLibrary table;
  static bool loaded = false;
  static std::once_flag once;
  // A failed load is remembered too, and not tried again.
  std::call_once(once, [] { loaded = Load(table); });
  return loaded ? &table : nullptr;
}

}  // namespace tarvix::platform
