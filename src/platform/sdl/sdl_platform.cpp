#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

namespace tarvix::platform {

std::string PlatformDataFolder() {
#ifdef __ANDROID__
  // Asks the activity's context, which exists once SDL_main runs. Null when
  // it cannot say; then the default applies.
  const char* path = SDL_AndroidGetInternalStoragePath();
  return path ? std::string(path) : std::string();
#else
  return {};
#endif
}

void ApplyPlatformHints() {
#ifdef __ANDROID__
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
#endif
}

}  // namespace tarvix::platform
