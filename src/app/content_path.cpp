/*
 * Works out from the executable's path which folder holds the content and which generated files
 * are read with it. IsBuildProgram is the gate for both: only a program in its build folder gets
 * the source tree as a second place to look and the generated files as a second layer. The search
 * and its failure message share Places, so the message names exactly the folders that were tried.
 * On Android both Resolve functions return before any of this.
 */
#include "app/content_path.h"

#include <system_error>
#include <utility>
#include <vector>

// Set by the build for this file: the folder it puts the program in, the
// source tree's content folder and the folder holding the build's generated
// files. Without them only the installed layout counts.
#ifndef TARVIX_BUILD_PROGRAM_FOLDER
#define TARVIX_BUILD_PROGRAM_FOLDER ""
#endif
#ifndef TARVIX_BUILD_CONTENT
#define TARVIX_BUILD_CONTENT ""
#endif
#ifndef TARVIX_BUILD_GENERATED
#define TARVIX_BUILD_GENERATED ""
#endif

namespace fs = std::filesystem;

namespace tarvix::app {
namespace {

bool HoldsManifest(const fs::path& folder) {
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing; it just counts as holding
  // no manifest. A directory named manifest.json does not count either.
  return fs::is_regular_file(folder / "manifest.json", ec);
}

bool IsBuildProgram(const fs::path& executable, const ContentSearch& search) {
  if (search.buildProgramFolder.empty()) return false;
  std::error_code ec;
  // Compares the folders themselves, not their spelling, so a path through a symbolic link still
  // matches. A folder that does not exist sets the error code and gives false.
  return fs::equivalent(executable.parent_path(), search.buildProgramFolder, ec) && !ec;
}

std::vector<fs::path> Places(const fs::path& executable, const ContentSearch& search) {
  // For /opt/game/bin/tarvix the default gives /opt/game/bin/../share/tarvix, tidied to
  // /opt/game/share/tarvix. Callers rule out an empty executable first, since the result would
  // then depend on the working folder.
  std::vector<fs::path> places{(executable.parent_path() / search.installed).lexically_normal()};
  if (IsBuildProgram(executable, search)) places.push_back(search.buildContent);
  return places;
}

}  // namespace

ContentSearch DefaultContentSearch() {
  ContentSearch search;
  search.buildProgramFolder = TARVIX_BUILD_PROGRAM_FOLDER;
  search.buildContent = TARVIX_BUILD_CONTENT;
  search.buildGenerated = TARVIX_BUILD_GENERATED;
  return search;
}

std::shared_ptr<const platform::ContentSource> WithBuildGenerated(std::shared_ptr<const platform::ContentSource> files,
                                                                  const ContentSearch& search) {
  if (search.buildGenerated.empty()) return files;
  return std::make_shared<platform::LayeredContentSource>(std::vector<std::shared_ptr<const platform::ContentSource>>{
      std::move(files), std::make_shared<platform::FolderContentSource>(search.buildGenerated)});
}

std::shared_ptr<const platform::ContentSource> ProgramContent(std::shared_ptr<const platform::ContentSource> files,
                                                              const fs::path& executable, const ContentSearch& search) {
  if (!IsBuildProgram(executable, search)) return files;
  return WithBuildGenerated(std::move(files), search);
}

std::shared_ptr<const platform::ContentSource> ResolveProgramContent(const char* argv0,
                                                                     std::shared_ptr<const platform::ContentSource> files) {
#ifdef __ANDROID__
  (void)argv0;
  return files;
#else
  return ProgramContent(std::move(files), ExecutablePath(argv0), DefaultContentSearch());
#endif
}

fs::path ExecutablePath(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
  // Without /proc (some sandboxes), argv[0] names the file when it holds a
  // slash; a bare name came from a PATH search that cannot be redone reliably.
  if (argv0 && std::string(argv0).find('/') != std::string::npos) {
    // Started as ./bin/tarvix from /opt/game, this gives /opt/game/bin/tarvix. It is right only
    // while the working folder is still the one the program was started in. Success also clears
    // the error left by the failed link read.
    fs::path given = fs::absolute(argv0, ec);
    if (!ec) return given.lexically_normal();
  }
  return {};
}

std::optional<fs::path> FindContentFolder(const fs::path& executable, const ContentSearch& search) {
  if (executable.empty()) return std::nullopt;
  // Order decides: an installed folder with a manifest wins over the source tree, even for the
  // program in its build folder.
  for (const fs::path& place : Places(executable, search)) {
    if (HoldsManifest(place)) return place;
  }
  return std::nullopt;
}

std::string ContentNotFoundMessage(const fs::path& executable, const ContentSearch& search) {
  if (executable.empty()) return "tarvix: the program cannot tell where it is installed; give --assets DIR";
  std::string looked;
  for (const fs::path& place : Places(executable, search)) {
    if (!looked.empty()) looked += ", ";
    looked += place.string();
  }
  return "tarvix: no content folder (manifest.json) found for " + executable.string() + " (looked in " + looked +
         "); give --assets DIR";
}

std::optional<std::string> ResolveContentFolder(const char* argv0, std::string& error) {
#ifdef __ANDROID__
  // The content is packed into the APK as assets; SDL opens relative paths there.
  (void)argv0;
  (void)error;
  // This is success: callers must test the optional, not whether the string is empty.
  return std::string();
#else
  const fs::path executable = ExecutablePath(argv0);
  const ContentSearch search = DefaultContentSearch();
  if (std::optional<fs::path> found = FindContentFolder(executable, search)) return found->string();
  error = ContentNotFoundMessage(executable, search);
  return std::nullopt;
#endif
}

}  // namespace tarvix::app
