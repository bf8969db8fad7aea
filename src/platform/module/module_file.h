// The signed code module file:
//
//   offset  size  field
//        0     8  magic "TVXMODUL"
//        8     4  format version (1), little endian
//       12     4  engine ABI version the payload was built for, little endian
//       16     8  payload length in bytes, little endian
//       24     8  key id: the first 8 bytes of BLAKE2b-256 of the signing public key
//       32    64  Ed25519 signature over bytes 0..32 followed by the payload
//       96     n  payload: the shared library's bytes
//
// The whole file is checked in memory before any field is trusted; a file that
// fails any check counts as no module at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvix::platform {

inline constexpr std::size_t kModuleHeaderSize = 32;
inline constexpr std::size_t kModuleSignatureSize = 64;
inline constexpr std::size_t kModulePrefixSize = kModuleHeaderSize + kModuleSignatureSize;
inline constexpr std::uint32_t kModuleFormatVersion = 1;
// A game module is a few megabytes; anything far larger is not one of ours.
inline constexpr std::uint64_t kModuleMaxPayload = 256ull << 20;

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;
// Names a key in signed files: the first 8 bytes of BLAKE2b-256 of the public key.
using KeyId = std::array<unsigned char, 8>;

struct KeyPair {
  PublicKey publicKey{};
  SecretKey secretKey{};
};

enum class ModuleCheck { Ok, Empty, Truncated, BadMagic, BadFormatVersion, OtherAbi, BadLength, OtherKey, BadSignature };

struct ModuleVerdict {
  ModuleCheck check = ModuleCheck::Empty;
  std::uint32_t abiVersion = 0;  // as the header says, once the signature holds
  std::string message;           // one plain sentence for the log
  bool Ok() const { return check == ModuleCheck::Ok; }
};

KeyPair GenerateKeyPair();
KeyId PublicKeyId(const PublicKey& key);
// The public half of a secret key.
PublicKey PublicKeyOf(const SecretKey& secretKey);
// Keys as hex text (the form of the key files and of the build setting).
std::string ToHex(const unsigned char* bytes, std::size_t size);
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);
std::optional<SecretKey> SecretKeyFromHex(std::string_view hex);

// The public key configured with the build; nullopt when the build has none
// (which configuring never leaves so: it generates a development key).
std::optional<PublicKey> BuildPublicKey();

// A signed module file around `payload`.
std::string SignModule(std::string_view payload, const SecretKey& secretKey, std::uint32_t abiVersion);

// Checks the whole file against the key: signature first, then the ABI
// version, so that nothing unsigned is ever interpreted.
ModuleVerdict VerifyModule(std::string_view file, const PublicKey& publicKey, std::uint32_t expectedAbi);

// The payload of a file that VerifyModule accepted.
std::string_view ModulePayload(std::string_view verifiedFile);

}  // namespace tarvix::platform
