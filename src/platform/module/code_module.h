// Loading a signed code module: the file is read once into memory, verified
// there, copied into a sealed anonymous memory file and loaded from that, so
// what runs is exactly what was checked, whatever happens to the file later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module/module_abi.h"
#include "platform/module/module_file.h"

namespace tarvix::platform {

class ComponentRegistry;
class EngineServices;
class Log;

// Module bytes that passed verification, held in a sealed memory file that
// nobody can change any more. Move-only; closes the file when dropped.
class VerifiedModule {
 public:
  VerifiedModule() = default;
  VerifiedModule(VerifiedModule&& o) noexcept;
  VerifiedModule& operator=(VerifiedModule&& o) noexcept;
  VerifiedModule(const VerifiedModule&) = delete;
  VerifiedModule& operator=(const VerifiedModule&) = delete;
  ~VerifiedModule();

  int Fd() const { return fd_; }
  const std::string& Digest() const { return digest_; }  // hex BLAKE2b of the payload
  const std::string& Source() const { return source_; }

 private:
  friend std::optional<VerifiedModule> SealVerifiedModule(std::string_view file, std::string source, std::string* error);
  int fd_ = -1;
  std::string digest_;
  std::string source_;
};

// Seals the payload of a file that VerifyModule accepted.
std::optional<VerifiedModule> SealVerifiedModule(std::string_view verifiedFile, std::string source, std::string* error);

// Reads the file once, verifies it against the key and seals it. nullopt, with
// a one-line reason in `error`, when the file is missing or fails any check.
std::optional<VerifiedModule> ReadVerifiedModule(const std::filesystem::path& path, const PublicKey& key,
                                                 std::uint32_t expectedAbi, std::string* error);

// A loaded module: its component types by name. A loaded module stays mapped
// for the rest of the process, because components made from its types may
// live anywhere in the scene.
class LoadedModule {
 public:
  LoadedModule(void* handle, const ModuleTable* table, std::string source, std::string digest);
  const ComponentType* FindType(std::string_view name) const;
  std::vector<std::string> TypeNames() const;
  std::uint32_t AbiVersion() const { return table_->abiVersion; }
  const std::string& Source() const { return source_; }
  const std::string& Digest() const { return digest_; }

 private:
  void* handle_;
  const ModuleTable* table_;
  std::string source_;
  std::string digest_;
};

// Loads sealed bytes; nullptr with a reason when the library does not load,
// lacks the entry point, or reports another ABI version than the engine's.
std::shared_ptr<LoadedModule> LoadSealedModule(const VerifiedModule& module, std::string* error);

// Loading the same verified bytes again yields the same module. Owned by the
// host for the whole run.
class ModuleCache {
 public:
  static constexpr std::string_view kServiceName = "ModuleCache";

  explicit ModuleCache(std::optional<PublicKey> key = BuildPublicKey(), std::uint32_t abi = kEngineAbiVersion)
      : key_(key), abi_(abi) {}
  // The module of the file at `path`, or nullptr (logged) when there is no
  // file or it fails verification or loading.
  std::shared_ptr<LoadedModule> Load(const std::filesystem::path& path, Log& log);
  // The same with bytes already read and checked (the verified file itself).
  std::shared_ptr<LoadedModule> LoadVerified(const VerifiedModule& module, Log& log);
  const std::optional<PublicKey>& Key() const { return key_; }
  std::uint32_t Abi() const { return abi_; }

 private:
  std::optional<PublicKey> key_;
  std::uint32_t abi_;
  std::map<std::string, std::shared_ptr<LoadedModule>> byDigest_;
};

// The process's modules, shared by the loader and the game controller (and by
// a module's own copy of the controller, as the engine library is shared).
// Loaded modules live as long as the process, so one cache for it is right.
ModuleCache& ProcessModules();
// The cache the parts of an engine load modules through: one the host offered
// among the engine's services (a test's own key, say), else the process's.
ModuleCache& ModulesOf(EngineServices& services);

// Makes the module's types known to the registry under their names, replacing
// any built-in type of the same name. Returns the names taken.
std::vector<std::string> RegisterModuleTypes(ComponentRegistry& registry, const LoadedModule& module);

}  // namespace tarvix::platform
