// What the program asks of the platform before SDL starts: the folders it
// chooses and the behaviour it must be told about.
#pragma once

#include <string>

namespace tarvix::platform {

// The app's private data folder on Android (SDL_AndroidGetInternalStoragePath:
// kept across updates, removed with the app). Empty on the desktop, where the
// per-user data folder is the default.
std::string PlatformDataFolder();

// Call before SDL starts. On Android the back key is the game's to handle
// (a pause screen, leaving from the home screen), so SDL must not also finish
// the activity on it. Nothing to do on the desktop.
void ApplyPlatformHints();

}  // namespace tarvix::platform
