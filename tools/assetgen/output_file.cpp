#include "assetgen/output_file.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace tarvix::assetgen {

void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  // Written beside the target and moved into place, so a reader never sees half a file.
  std::filesystem::path temp = file;
  temp += "." + std::to_string(::getpid()) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, file);
}

}  // namespace tarvix::assetgen
