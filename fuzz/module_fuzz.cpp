// The code module container on any bytes: as served, it is refused without a
// crash; signed around the bytes, it verifies and gives them back exactly, and
// with any one byte changed it is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/module/module_abi.h"
#include "platform/module/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvix::platform;
  static const KeyPair publisher = GenerateKeyPair();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (VerifyModule(bytes, publisher.publicKey, kEngineAbiVersion).Ok()) std::abort();  // nobody else holds the key

  std::string file = SignModule(bytes, publisher.secretKey, kEngineAbiVersion);
  if (!VerifyModule(file, publisher.publicKey, kEngineAbiVersion).Ok() || ModulePayload(file) != bytes) std::abort();
  if (size >= 2) {
    // The first two bytes choose which byte of the signed file to change.
    const std::size_t at = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % file.size();
    file[at] = static_cast<char>(file[at] ^ 0x01);
    if (VerifyModule(file, publisher.publicKey, kEngineAbiVersion).Ok()) std::abort();
  }
  return 0;
}
