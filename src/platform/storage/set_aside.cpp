/*
 * Picks an unused name beside a damaged file from the current UTC time, then renames or copies the
 * file there, handing back the new path or the system's error text.
 */
#include "platform/storage/set_aside.h"

#include <ctime>
#include <system_error>

namespace tarvix::platform {

std::filesystem::path SetAsideName(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // Stays "0" when the time cannot be converted, so a name is still formed.
  char stamp[32] = "0";
  if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = file.string() + ".bad-" + stamp;
  std::filesystem::path target = base;
  std::error_code ec;
  // A link of that name counts as taken too: it is never followed nor replaced.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(target, ec)); ++n) {
    // Built from base each time, so the suffixes run "-2", "-3" rather than piling up as "-2-3".
    target = base + "-" + std::to_string(n);
  }
  return target;
}

std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, SetAsideBy by, std::string& error) {
  const std::filesystem::path target = SetAsideName(file);
  std::error_code ec;
  if (by == SetAsideBy::Moving) {
    std::filesystem::rename(file, target, ec);
  } else {
    std::filesystem::copy_file(file, target, ec);
  }
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  return target;
}

}  // namespace tarvix::platform
