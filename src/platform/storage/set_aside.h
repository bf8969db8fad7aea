// Where a damaged file is kept so that the next save cannot lose it: beside it
// as NAME.bad-TIME (UTC), with -2, -3, ... when an earlier one took that name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvix::platform {

std::filesystem::path SetAsideName(const std::filesystem::path& file);

// Moving takes the file away; copying leaves it in place (part of it is still
// in use) until the next save replaces it.
enum class SetAsideBy { Moving, Copying };

// The path the file was kept as, or none with `error` set to why it could not be.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, SetAsideBy by, std::string& error);

}  // namespace tarvix::platform
