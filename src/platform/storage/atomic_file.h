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
// Only a regular file or a new name is replaced: a symbolic link, a device, a
// pipe or a folder at the path is refused, since renaming over it would replace
// the node itself (a dump to /dev/null must not remove the null device).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// True for the name of a temporary that WriteFileAtomically makes beside its
// target ("NAME.tmp-PID-N").
bool IsTemporaryName(std::string_view fileName);
// A fresh temporary name beside `path` ("NAME.tmp-PID-N"), unique per process
// and per call; one a killed run left behind is cleared like any other.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);
// Writes all of `bytes` to `fd`, through short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);

enum class TemporaryOwners {
  Gone,  // only temporaries whose writing process no longer runs
  Any,   // every one (the caller holds the folder's lock, so no write is under way)
};

// Removes the temporaries a killed write left in the folder (and its subfolders
// when `recursive`); returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, TemporaryOwners owners, bool recursive);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// True for an existing regular file (after following symbolic links).
bool FileExists(const std::filesystem::path& path);

// Creates the folder and its parents as needed; true when it exists afterwards.
bool EnsureFolder(const std::filesystem::path& path);

}  // namespace tarvix::platform
