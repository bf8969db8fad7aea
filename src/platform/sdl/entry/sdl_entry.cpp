// SDL_main.h renames main where the platform needs it (Android), and leaves it
// alone on the desktop.
#include <SDL_main.h>

#include "platform/program_entry.h"

int main(int argc, char* argv[]) { return tarvix::platform::ProgramMain(argc, argv); }
