// Where the program's content folder (the one holding manifest.json) is, found
// from the executable's own place so that an installed or copied game runs from
// any working folder; and what is read with it: a build keeps the art and sound
// it generates in a folder of its own, read beneath the source tree's content.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/content/content_source.h"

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
  // The folder holding the art and sound the build generated from the source
  // tree's recipes (its generated/), which the source tree does not hold.
  std::filesystem::path buildGenerated;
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

// What is read of a content folder through `files` (its files as the platform
// reads them): the folder, and beneath it the build's generated art and sound
// for the files it does not hold itself (the source tree's content holds none;
// a folder with its own generated/ is read as it is).
std::shared_ptr<const platform::ContentSource> WithBuildGenerated(std::shared_ptr<const platform::ContentSource> files,
                                                                  const ContentSearch& search);

// The same for the program at `executable`: only the program in its build
// folder reads the build's generated files, as only it reads the source tree.
std::shared_ptr<const platform::ContentSource> ProgramContent(std::shared_ptr<const platform::ContentSource> files,
                                                              const std::filesystem::path& executable,
                                                              const ContentSearch& search);

// ProgramContent for this run's program (the files alone on Android, whose
// package holds the whole content).
std::shared_ptr<const platform::ContentSource> ResolveProgramContent(const char* argv0,
                                                                     std::shared_ptr<const platform::ContentSource> files);

// The content folder for this run: on Android the root of the APK's assets
// (the empty path: files are read through SDL from the package), elsewhere the
// search above from the executable. None, with `error` set, when not found.
std::optional<std::string> ResolveContentFolder(const char* argv0, std::string& error);

}  // namespace tarvix::app
