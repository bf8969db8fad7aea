// What the program asks of the platform before SDL starts: the folders it
// chooses and the behaviour it must be told about.
#pragma once

#include <memory>
#include <string>

#include "platform/content/content_source.h"

namespace tarvix::platform {

// The app's private data folder on Android (SDL_AndroidGetInternalStoragePath:
// kept across updates, removed with the app). Empty on the desktop, where the
// per-user data folder is the default.
std::string PlatformDataFolder();

// Call before SDL starts. On Android the back key is the game's to handle
// (a pause screen, leaving from the home screen), so SDL must not also finish
// the activity on it. Nothing to do on the desktop.
void ApplyPlatformHints();

// Where the content is read from: the folder `root` on the desktop; on Android
// the assets packed into the package, through SDL_RWops (`root` empty for
// their top).
std::shared_ptr<const ContentSource> PlatformContentSource(const std::string& root);

}  // namespace tarvix::platform
