// Where a program keeps its per-user saved data on desktop systems.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarvix::platform {

// $XDG_DATA_HOME/<appName>, or $HOME/.local/share/<appName> when XDG_DATA_HOME
// is unset or empty (the same folder SDL_GetPrefPath names on Linux). Without
// HOME, the home folder of the user's account entry is used; an empty path
// when there is none either. Nothing is created.
std::filesystem::path DefaultDataFolder(std::string_view appName);

}  // namespace tarvix::platform
