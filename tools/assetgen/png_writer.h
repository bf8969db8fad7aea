// PNG files of 8-bit RGBA pictures (straight, not premultiplied alpha).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarvix::assetgen {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
};

// Encodes a picture; each row gets the filter that suits it best.
std::vector<std::uint8_t> EncodePng(const Picture& picture, int compressionLevel = 6);
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace tarvix::assetgen
