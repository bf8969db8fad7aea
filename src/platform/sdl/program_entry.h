// The program's entry as the platform starts it: the host program defines
// ProgramMain, and the SDL entry file turns the platform's start into a call of
// it (on Android SDL starts the program through SDL_main, not main).
#pragma once

namespace tarvix::platform {

int ProgramMain(int argc, char** argv);

}  // namespace tarvix::platform
