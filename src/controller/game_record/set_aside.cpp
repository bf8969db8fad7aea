/*
 * Renames a file beside itself under a UTC-stamped name that nothing holds yet, and hands back the
 * new path or the system's message.
 */
#include "controller/game_record/set_aside.h"

#include <ctime>
#include <system_error>

namespace tarvix::record {

std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file, std::string& error) {
  namespace fs = std::filesystem;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32] = "0";
  if (::gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = file.string() + ".bad-" + stamp;
  fs::path target = base;
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as a taken name.
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = base + "-" + std::to_string(n);
  fs::rename(file, target, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  return target;
}

}  // namespace tarvix::record
