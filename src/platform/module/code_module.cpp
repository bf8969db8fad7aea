#include "platform/module/code_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/component_registry.h"
#include "platform/core/engine_services.h"
#include "platform/core/log.h"
#include "platform/module/module_machine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::platform {
namespace {

// An unkeyed 32-byte hash as 64 hex digits. ModuleCache uses it as its key, so it must depend on
// the payload alone.
std::string PayloadDigest(std::string_view payload) {
  unsigned char hash[32];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), nullptr, 0);
  return ToHex(hash, sizeof hash);
}

}  // namespace

// The source is left with -1, so that its destructor does not close the descriptor that now
// belongs here.
VerifiedModule::VerifiedModule(VerifiedModule&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), digest_(std::move(o.digest_)), source_(std::move(o.source_)) {}

VerifiedModule& VerifiedModule::operator=(VerifiedModule&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far would leak if it were overwritten while open. The self-check
    // keeps a self-move from closing its own.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    digest_ = std::move(o.digest_);
    source_ = std::move(o.source_);
  }
  return *this;
}

VerifiedModule::~VerifiedModule() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<VerifiedModule> SealVerifiedModule(std::string_view verifiedFile, std::string source, std::string* error) {
  const std::string_view payload = ModulePayload(verifiedFile);
  // A library for another processor is never mapped: the built-in game runs.
  if (const std::string problem = PayloadMachineProblem(payload); !problem.empty()) {
    if (error) *error = problem + " (" + source + ")";
    return std::nullopt;
  }
  const int fd = ::memfd_create("tarvix-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    if (error) *error = std::string("cannot create a memory file for the code module: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Sealed against every change, so that the bytes the loader maps are the
  // bytes that were verified, even for someone holding the descriptor.
  if (!WriteAll(fd, payload) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    if (error) *error = std::string("cannot seal the code module in memory: ") + std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  VerifiedModule module;
  module.fd_ = fd;
  module.digest_ = PayloadDigest(payload);
  module.source_ = std::move(source);
  return module;
}

std::optional<VerifiedModule> ReadVerifiedModule(const std::filesystem::path& path, const PublicKey& key,
                                                 std::uint32_t expectedAbi, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Refused by size before reading, so that a huge file is not pulled into memory; the limit is 96
  // bytes plus 256 MiB. If the size cannot be found, the read below decides.
  if (!ec && size > kModulePrefixSize + kModuleMaxPayload) {
    if (error) *error = "code module file is larger than any module (" + path.string() + ")";
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    if (error) *error = "no code module file at " + path.string();
    return std::nullopt;
  }
  const ModuleVerdict verdict = VerifyModule(*bytes, key, expectedAbi);
  if (!verdict.Ok()) {
    if (error) *error = verdict.message + " (" + path.string() + ")";
    return std::nullopt;
  }
  // The payload is a view into bytes, which must live until this call has copied it into the
  // memory file.
  return SealVerifiedModule(*bytes, path.string(), error);
}

LoadedModule::LoadedModule(void* handle, const ModuleTable* table, std::string source, std::string digest)
    : handle_(handle), table_(table), source_(std::move(source)), digest_(std::move(digest)) {}

// Empty table slots are skipped, and the first of several types with one name wins. The pointer
// leads into the module's own memory.
const ComponentType* LoadedModule::FindType(std::string_view name) const {
  for (std::size_t i = 0; i < table_->typeCount; ++i) {
    const ComponentType* type = table_->types[i];
    if (type && type->name == name) return type;
  }
  return nullptr;
}

std::vector<std::string> LoadedModule::TypeNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table_->typeCount; ++i) {
    if (table_->types[i]) names.push_back(table_->types[i]->name);
  }
  return names;
}

std::shared_ptr<LoadedModule> LoadSealedModule(const VerifiedModule& module, std::string* error) {
  if (module.Fd() < 0) {
    if (error) *error = "no verified code module to load";
    return nullptr;
  }
  // The loader knows libraries by the path they were opened from, so a path
  // that names a closed, reused descriptor would find an earlier module. The
  // descriptor a module is opened through therefore stays open for as long
  // as the module is loaded, which is the rest of the process.
  const int keep = ::fcntl(module.Fd(), F_DUPFD_CLOEXEC, 0);
  if (keep < 0) {
    if (error) *error = std::string("cannot hold the code module open: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(keep);
  // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, rather than at its
  // first call during the game. RTLD_LOCAL keeps the module's symbols from resolving those of
  // libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = std::string("code module does not load: ") + ::dlerror();
    ::close(keep);
    return nullptr;
  }
  auto refuse = [&](std::string why) -> std::shared_ptr<LoadedModule> {
    if (error) *error = std::move(why);
    ::dlclose(handle);
    ::close(keep);
    return nullptr;
  };
  auto entry = reinterpret_cast<ModuleEntryFunction>(::dlsym(handle, kModuleEntryName));
  const ModuleTable* table = entry ? entry() : nullptr;
  if (!table) return refuse(std::string("code module has no entry point ") + kModuleEntryName);
  // This number is compiled into the library, whereas the one VerifyModule compared stands in the
  // file header. Both have to match the engine before a type is read from the table.
  if (table->abiVersion != kEngineAbiVersion) {
    return refuse("code module reports engine ABI " + std::to_string(table->abiVersion) + ", this engine has ABI " +
                  std::to_string(kEngineAbiVersion));
  }
  return std::make_shared<LoadedModule>(handle, table, module.Source(), module.Digest());
}

std::shared_ptr<LoadedModule> ModuleCache::Load(const std::filesystem::path& path, Log& log) {
  if (!key_) {
    log.Error("code module refused: this build has no module verification key");
    return nullptr;
  }
  std::string error;
  std::optional<VerifiedModule> module = ReadVerifiedModule(path, *key_, abi_, &error);
  if (!module) {
    log.Error("code module refused: " + error);
    return nullptr;
  }
  return LoadVerified(*module, log);
}

std::shared_ptr<LoadedModule> ModuleCache::LoadVerified(const VerifiedModule& module, Log& log) {
  // A hit returns the module as first loaded, so its Source still names the first file even when
  // the same payload now comes from another path.
  if (auto it = byDigest_.find(module.Digest()); it != byDigest_.end()) return it->second;
  std::string error;
  std::shared_ptr<LoadedModule> loaded = LoadSealedModule(module, &error);
  if (!loaded) {
    log.Error("code module refused: " + error + " (" + module.Source() + ")");
    return nullptr;
  }
  // Only successes are stored; a module that failed to load is tried afresh on the next call.
  byDigest_[module.Digest()] = loaded;
  log.Info("code module loaded from " + module.Source());
  return loaded;
}

ModuleCache& ProcessModules() {
  static ModuleCache cache;
  return cache;
}

ModuleCache& ModulesOf(EngineServices& services) {
  ModuleCache* offered = services.Find<ModuleCache>();
  return offered ? *offered : ProcessModules();
}

std::vector<std::string> RegisterModuleTypes(ComponentRegistry& registry, const LoadedModule& module) {
  std::vector<std::string> names;
  for (const std::string& name : module.TypeNames()) {
    const ComponentType* type = module.FindType(name);
    ComponentType& taken = registry.Register(name, type->create);
    // Register is given just the name and the factory, so the field list is set on the entry it
    // returns.
    taken.fields = type->fields;
    names.push_back(name);
  }
  return names;
}

}  // namespace tarvix::platform
