// One running game per data folder. The preference store is rewritten whole
// from memory at every change, so two games on one folder would each write back
// their own stale copy and lose the other's saves.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace tarvix::platform {

// An exclusive advisory lock (flock) on a lock file in the folder, held until
// the object is destroyed or the process ends, however it ends: the system drops
// the lock with the process, so a killed game never leaves the folder locked.
class FolderLock {
 public:
  static constexpr const char* kFileName = "instance.lock";

  enum class Outcome { Taken, Busy, Failed };

  // Busy: another process holds it. Failed: the lock file cannot be made (the
  // folder is missing or read-only); `error` says why.
  static Outcome Take(const std::filesystem::path& folder, std::unique_ptr<FolderLock>& lock, std::string& error);

  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// A private copy of a data folder for a run that must not write the real one:
// the game reads the player's saved data as it was and its writes go nowhere
// lasting. The copy is removed with the object.
class ScratchCopy {
 public:
  // nullptr with `error` set when the copy cannot be made. A missing source
  // gives an empty copy.
  static std::unique_ptr<ScratchCopy> Of(const std::filesystem::path& source, std::string& error);
  ~ScratchCopy();
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  explicit ScratchCopy(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tarvix::platform
