/*
 * Builds the data folder's path from the first base that is set: XDG_DATA_HOME, then HOME, then
 * the account entry.
 */
#include "platform/storage/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarvix::platform {
namespace {

// Unset and empty come back alike, so callers need one test.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Services and some launchers start programs without HOME.
std::string AccountHome() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed size to suggest.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with found null, so both are checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::filesystem::path DefaultDataFolder(std::string_view appName) {
  const std::string dataHome = Environment("XDG_DATA_HOME");
  if (!dataHome.empty()) return std::filesystem::path(dataHome) / appName;
  std::string home = Environment("HOME");
  if (home.empty()) home = AccountHome();
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / appName;
}

}  // namespace tarvix::platform
