// Code module figures: verifying the game's signed module in memory, and the
// whole path from file to loaded module (read, verify, seal, load).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/log.h"
#include "platform/module/code_module.h"
#include "platform/storage/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvix::platform;

std::string SignedGameModule() {
  const auto key = SecretKeyFromHex(*ReadWholeFile(fs::path(TARVIX_DEV_KEY_DIR) / "module.key"));
  return SignModule(*ReadWholeFile(TARVIX_GAME_MODULE), *key, kEngineAbiVersion);
}

void BM_VerifyGameModule(benchmark::State& state) {
  const std::string file = SignedGameModule();
  const PublicKey key = *BuildPublicKey();
  for (auto _ : state) benchmark::DoNotOptimize(VerifyModule(file, key, kEngineAbiVersion).Ok());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_VerifyGameModule)->Unit(benchmark::kMillisecond);

// Every iteration loads a fresh copy (a new sealed memory file), as a first
// start does; loaded modules stay mapped, so the count is kept small.
void BM_ReadVerifySealLoadGameModule(benchmark::State& state) {
  const fs::path path = fs::temp_directory_path() / ("tarvix-module-bench-" + std::to_string(::getpid()));
  WriteFileAtomically(path, SignedGameModule());
  const PublicKey key = *BuildPublicKey();
  for (auto _ : state) {
    std::string error;
    auto verified = ReadVerifiedModule(path, key, kEngineAbiVersion, &error);
    auto loaded = verified ? LoadSealedModule(*verified, &error) : nullptr;
    if (!loaded) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(loaded);
  }
  fs::remove(path);
}
BENCHMARK(BM_ReadVerifySealLoadGameModule)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
