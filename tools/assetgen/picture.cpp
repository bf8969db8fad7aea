/*
 * Passes a picture's size and pixels to the platform's PNG encoder, and turns a false return into
 * an exception that carries the size and the encoder's error text.
 */
#include "assetgen/picture.h"

#include <stdexcept>
#include <string>

namespace tarvix::assetgen {

std::vector<std::uint8_t> PngOf(const Picture& picture, platform::PngCompression compression) {
  std::vector<std::uint8_t> png;
  std::string error;
  if (!platform::EncodePng(picture.width, picture.height, picture.rgba, compression, png, error)) {
    throw std::runtime_error("cannot encode a " + std::to_string(picture.width) + " x " +
                             std::to_string(picture.height) + " picture as PNG: " + error);
  }
  return png;
}

}  // namespace tarvix::assetgen
