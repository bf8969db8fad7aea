// Where the program's content folder (the one holding manifest.json) is, found
// from the executable's own place so that an installed or copied game runs from
// any working folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvix::app {

struct ContentSearch {
  // Relative to the folder holding the executable: <prefix>/bin/tarvix reads
  // <prefix>/share/tarvix. Tried first.
  std::filesystem::path installed = "../share/tarvix";
  // A build reads the source tree's content, but only the program in the very
  // folder the build put it in: a copy elsewhere never probes some folder that
  // happens to lie where a source tree would.
  std::filesystem::path buildProgramFolder;
  std::filesystem::path buildContent;
};

// The places this build looks in (the build's own folders come from the build).
ContentSearch DefaultContentSearch();

// The executable's own path (from /proc/self/exe; else argv0 made absolute),
// or an empty path when neither names it.
std::filesystem::path ExecutablePath(const char* argv0);

// The first place of the search that holds a manifest.json, or none.
std::optional<std::filesystem::path> FindContentFolder(const std::filesystem::path& executable,
                                                       const ContentSearch& search);

// "tarvix: no content folder ... (looked in A, B); give --assets DIR".
std::string ContentNotFoundMessage(const std::filesystem::path& executable, const ContentSearch& search);

// The content folder for this run: on Android the root of the APK's assets
// (the empty path: files are read through SDL from the package), elsewhere the
// search above from the executable. None, with `error` set, when not found.
std::optional<std::string> ResolveContentFolder(const char* argv0, std::string& error);

}  // namespace tarvix::app
