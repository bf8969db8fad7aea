// The pictures sprites are drawn into: 8-bit RGBA (straight, not premultiplied
// alpha), and their PNG files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/png/png_encoder.h"

namespace tarvix::assetgen {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
};

// The picture as a PNG file's bytes; throws std::runtime_error when it cannot be encoded.
std::vector<std::uint8_t> PngOf(const Picture& picture,
                                platform::PngCompression compression = platform::PngCompression::Default);

}  // namespace tarvix::assetgen
