// The data folder of a run on the virtual clock that names none: a fresh
// temporary folder, removed when the run ends, so that the same command gives
// the same run every time and the player's own saved game is never touched.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tarvix::app {

class FreshDataFolder {
 public:
  // nullptr with `error` set when the folder cannot be made.
  static std::unique_ptr<FreshDataFolder> Make(std::string& error);
  ~FreshDataFolder();
  FreshDataFolder(const FreshDataFolder&) = delete;
  FreshDataFolder& operator=(const FreshDataFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  explicit FreshDataFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tarvix::app
