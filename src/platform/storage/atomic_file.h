// Whole-file reads and writes for saved data. A write either replaces the
// file completely or leaves the old one untouched, even if the process is
// killed or the device loses power halfway through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvix::platform {

// Writes the bytes to a temporary file in the same folder, flushes it to the
// device and renames it over the target. On failure returns false, removes
// the temporary, leaves the target as it was and, when error is given, sets it
// to a message naming the file and the cause. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// True for an existing regular file (after following symbolic links).
bool FileExists(const std::filesystem::path& path);

// Creates the folder and its parents as needed; true when it exists afterwards.
bool EnsureFolder(const std::filesystem::path& path);

}  // namespace tarvix::platform
