// Real zip archives built in a test from named entries, for bundles crafted
// to the shape a test needs.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/atomic_file.h"

namespace tarvix::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

inline std::filesystem::path BundleTempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("tarvix-bundle-" + std::to_string(::getpid()) + "-" + name);
}

// A zip of the given entries, in order, names taken as they stand.
inline std::string Zip(const ZipEntries& files) {
  const std::filesystem::path path = BundleTempPath("zip");
  int err = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : files) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
  std::string bytes = *platform::ReadWholeFile(path);
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace tarvix::test
