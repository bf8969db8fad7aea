// A file the game can no longer read is never deleted: it is renamed beside
// itself as NAME.bad-TIME (UTC, with -2, -3 ... when that name is taken), where
// the player or a developer can still find it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvix::record {

// The new path; nullopt, with the cause in `error`, when the file could not be renamed.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, std::string& error);

}  // namespace tarvix::record
