/*
 * Makes a uniquely named folder under the system's temporary one and ties its life to an object:
 * destroying the object deletes the folder with all it holds.
 */
#include "app/run_folder.h"

#include <stdlib.h>  // mkdtemp

#include <cerrno>
#include <system_error>

namespace tarvix::app {

std::unique_ptr<FreshDataFolder> FreshDataFolder::Make(std::string& error) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder for the run's data: " + ec.message() + " (give one with --data-dir)";
    return nullptr;
  }
  std::string pattern = (temp / "tarvix-run-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` then holds the
  // real path.
  if (!::mkdtemp(pattern.data())) {
    error = pattern + ": cannot create the run's data folder: " + std::system_category().message(errno) +
            " (give one with --data-dir)";
    return nullptr;
  }
  // The constructor is private, which std::make_unique cannot reach.
  return std::unique_ptr<FreshDataFolder>(new FreshDataFolder(pattern));
}

FreshDataFolder::~FreshDataFolder() {
  // Takes the error code form because a destructor must not throw; a failed removal is passed
  // over.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tarvix::app
