#include "platform/program_entry.h"

#include <SDL.h>

#include "platform/sdl/sdl_content_source.h"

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

std::shared_ptr<const ContentSource> PlatformContentSource(const std::string& root) {
#ifdef __ANDROID__
  return std::make_shared<SdlContentSource>(root);
#else
  return std::make_shared<FolderContentSource>(root);
#endif
}

}  // namespace tarvix::platform
