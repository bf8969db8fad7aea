// The program's entry as each backend starts it, and what the program asks of
// the platform before the backend starts. The host program defines ProgramMain;
// the SDL entry turns the platform's start into a call of it (on Android SDL
// starts the program through SDL_main, not main), and the program built
// without a window calls it from main. Each of them implements the rest.
#pragma once

#include <memory>
#include <string>

namespace tarvix::platform {

class ContentSource;

int ProgramMain(int argc, char** argv);

// The app's private data folder on Android (SDL_AndroidGetInternalStoragePath:
// kept across updates, removed with the app). Empty on the desktop, where the
// per-user data folder is the default.
std::string PlatformDataFolder();

// Call before the backend starts. On Android the back key is the game's to
// handle (a pause screen, leaving from the home screen), so SDL must not also
// finish the activity on it. Nothing to do on the desktop.
void ApplyPlatformHints();

// Where the content is read from: the folder `root` on the desktop; on Android
// the assets packed into the package, through SDL_RWops (`root` empty for
// their top).
std::shared_ptr<const ContentSource> PlatformContentSource(const std::string& root);

}  // namespace tarvix::platform
