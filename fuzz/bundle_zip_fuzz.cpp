// The asset bundle container on any bytes, as a download or the stored file
// brings them: refused with a reason or opened, never a crash, and a bundle
// the game's gate lets through is bound as the game binds it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game_bundle_use.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvix::fuzz::UseGameBundle(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
