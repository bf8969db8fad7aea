// PNG files of 8-bit RGBA pictures (straight alpha, rows top to bottom),
// encoded by libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvix::platform {

enum class PngCompression {
  Quickest,  // zlib's quickest level, each row filtered by its left neighbour: screenshots
  Default,   // zlib's default level, each row's filter chosen to suit it
  Smallest,  // zlib's best level, each row's filter chosen: files shipped for good
};

// Encodes `width` x `height` pixels, 4 bytes each, into `png` (replacing what
// it held). False, with `error` saying why and `png` emptied, when the size
// does not match the pixels or libpng refuses the picture.
bool EncodePng(int width, int height, std::span<const std::uint8_t> rgba, PngCompression compression,
               std::vector<std::uint8_t>& png, std::string& error);

}  // namespace tarvix::platform
