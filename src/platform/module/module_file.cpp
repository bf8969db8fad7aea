#include "platform/module/module_file.h"

#include <sodium.h>

#include <cstring>

namespace tarvix::platform {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'M', 'O', 'D', 'U', 'L'};

void EnsureSodium() {
  // sodium_init is safe to call repeatedly and from several threads.
  if (sodium_init() < 0) std::abort();
}

// Writes the lowest byte first whatever the machine's own byte order: 300 in 4 bytes becomes 2C 01
// 00 00. GetLe is the exact reverse.
void PutLe(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLe(const unsigned char* in, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return v;
}

// Trailing spaces and line ends are dropped, as a key read from a text file often ends in one.
// After that there must be exactly two digits per byte: 64 for a public key, 128 for a secret key.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> FromHex(std::string_view hex) {
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.remove_suffix(1);
  if (hex.size() != 2 * N) return std::nullopt;
  std::array<unsigned char, N> out{};
  std::size_t written = 0;
  if (sodium_hex2bin(out.data(), N, hex.data(), hex.size(), nullptr, &written, nullptr) != 0 || written != N) {
    return std::nullopt;
  }
  return out;
}

ModuleVerdict Refuse(ModuleCheck check, std::string message) { return {check, 0, std::move(message)}; }

}  // namespace

KeyPair GenerateKeyPair() {
  EnsureSodium();
  KeyPair pair;
  crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

KeyId PublicKeyId(const PublicKey& key) {
  EnsureSodium();
  unsigned char hash[32];
  crypto_generichash(hash, sizeof hash, key.data(), key.size(), nullptr, 0);
  KeyId id{};
  std::memcpy(id.data(), hash, id.size());
  return id;
}

PublicKey PublicKeyOf(const SecretKey& secretKey) {
  PublicKey publicKey{};
  crypto_sign_ed25519_sk_to_pk(publicKey.data(), secretKey.data());
  return publicKey;
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a terminating zero, so the buffer has one character more than the
  // digits, and it is removed again below.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) { return FromHex<32>(hex); }
std::optional<SecretKey> SecretKeyFromHex(std::string_view hex) { return FromHex<64>(hex); }

std::optional<PublicKey> BuildPublicKey() {
#ifdef TARVIX_MODULE_PUBLIC_KEY
  // A configured key that is not valid hex of the right length gives nullopt too, just like no
  // key.
  return PublicKeyFromHex(TARVIX_MODULE_PUBLIC_KEY);
#else
  return std::nullopt;
#endif
}

std::string SignModule(std::string_view payload, const SecretKey& secretKey, std::uint32_t abiVersion) {
  EnsureSodium();
  const PublicKey publicKey = PublicKeyOf(secretKey);
  std::string file(kModulePrefixSize + payload.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(file.data());
  std::memcpy(out, kMagic, sizeof kMagic);
  PutLe(out + 8, kModuleFormatVersion, 4);
  PutLe(out + 12, abiVersion, 4);
  PutLe(out + 16, payload.size(), 8);
  const KeyId id = PublicKeyId(publicKey);
  std::memcpy(out + 24, id.data(), id.size());
  std::memcpy(out + kModulePrefixSize, payload.data(), payload.size());

  std::string message(file.data(), kModuleHeaderSize);
  message.append(payload);
  crypto_sign_detached(out + kModuleHeaderSize, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secretKey.data());
  return file;
}

ModuleVerdict VerifyModule(std::string_view file, const PublicKey& publicKey, std::uint32_t expectedAbi) {
  EnsureSodium();
  if (file.empty()) return Refuse(ModuleCheck::Empty, "code module file is empty");
  if (file.size() < kModulePrefixSize) return Refuse(ModuleCheck::Truncated, "code module file is shorter than its header");
  const auto* in = reinterpret_cast<const unsigned char*>(file.data());
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return Refuse(ModuleCheck::BadMagic, "not a code module file");
  const std::uint64_t format = GetLe(in + 8, 4);
  if (format != kModuleFormatVersion) {
    return Refuse(ModuleCheck::BadFormatVersion, "code module file format " + std::to_string(format) + " is not supported");
  }
  const std::uint64_t length = GetLe(in + 16, 8);
  if (length > kModuleMaxPayload || length != file.size() - kModulePrefixSize) {
    return Refuse(length > file.size() - kModulePrefixSize ? ModuleCheck::Truncated : ModuleCheck::BadLength,
                  "code module payload length does not match the file");
  }
  const KeyId id = PublicKeyId(publicKey);
  if (std::memcmp(in + 24, id.data(), id.size()) != 0) {
    return Refuse(ModuleCheck::OtherKey, "code module is signed with another key than this build trusts");
  }
  std::string message(file.substr(0, kModuleHeaderSize));
  message.append(file.substr(kModulePrefixSize));
  if (crypto_sign_verify_detached(in + kModuleHeaderSize, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), publicKey.data()) != 0) {
    return Refuse(ModuleCheck::BadSignature, "code module signature does not verify");
  }
  const auto abi = static_cast<std::uint32_t>(GetLe(in + 12, 4));
  if (abi != expectedAbi) {
    return {ModuleCheck::OtherAbi, abi,
            "code module is built for engine ABI " + std::to_string(abi) + ", this engine has ABI " +
                std::to_string(expectedAbi)};
  }
  return {ModuleCheck::Ok, abi, "code module verified"};
}

std::string_view ModulePayload(std::string_view verifiedFile) { return verifiedFile.substr(kModulePrefixSize); }

}  // namespace tarvix::platform
