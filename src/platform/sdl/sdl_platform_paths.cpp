#include "platform/sdl/sdl_platform_paths.h"

#include <SDL.h>

namespace tarvix::platform {

std::string PlatformDataFolder() {
#ifdef __ANDROID__
  // Valid before SDL_Init: it asks the activity's context, which exists once
  // SDL_main runs. Null when the context cannot say (then the default applies).
  const char* path = SDL_AndroidGetInternalStoragePath();
  return path ? std::string(path) : std::string();
#else
  return {};
#endif
}

}  // namespace tarvix::platform
