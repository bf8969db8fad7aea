// Folders the platform chooses for the program, where it chooses any.
#pragma once

#include <string>

namespace tarvix::platform {

// The app's private data folder on Android (SDL_AndroidGetInternalStoragePath:
// kept across updates, removed with the app). Empty on the desktop, where the
// per-user data folder is the default.
std::string PlatformDataFolder();

}  // namespace tarvix::platform
