// Release record figures: the signature of a record alone, and a record with
// the check of the file it describes (size and SHA-256), for the game's signed
// module and for the game's own content packed as a bundle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/module/module_abi.h"
#include "platform/module/module_file.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_record.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvix::platform;

SecretKey DevKey() { return *SecretKeyFromHex(*ReadWholeFile(fs::path(TARVIX_DEV_KEY_DIR) / "module.key")); }

std::string SignedGameModule() { return SignModule(*ReadWholeFile(TARVIX_GAME_MODULE), DevKey(), kEngineAbiVersion); }

std::string PackedGameBundle() {
  const fs::path path = fs::temp_directory_path() / ("tarvix-record-bench-" + std::to_string(::getpid()) + ".zip");
  tarvix::publish::Pack(tarvix::publish::DefaultContentDir(), path);
  std::string bytes = *ReadWholeFile(path);
  fs::remove(path);
  return bytes;
}

std::string RecordFor(std::string_view file, ReleaseKind kind) {
  ReleaseDigest digest;
  digest.Update(file);
  return SignReleaseRecord({kind, "Tarvix", 7, file.size(), digest.Digest()}, DevKey());
}

void BM_VerifyRecordSignature(benchmark::State& state) {
  const std::string record = RecordFor("a file", ReleaseKind::Module);
  const PublicKey key = *BuildPublicKey();
  for (auto _ : state) benchmark::DoNotOptimize(VerifyReleaseRecord(record, key).Ok());
}
BENCHMARK(BM_VerifyRecordSignature)->Unit(benchmark::kMicrosecond);

// The record verified, then the file fed through the digest in 64 KiB pieces
// as a download delivers it.
void VerifyRecordAndFile(benchmark::State& state, const std::string& file, ReleaseKind kind) {
  const std::string record = RecordFor(file, kind);
  const PublicKey key = *BuildPublicKey();
  for (auto _ : state) {
    const RecordVerdict verdict = VerifyReleaseRecord(record, key);
    ReleaseDigest digest;
    for (std::size_t at = 0; at < file.size(); at += 65536) digest.Update(std::string_view(file).substr(at, 65536));
    if (!verdict.Ok() || !digest.Matches(verdict.record)) state.SkipWithError("the record does not match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_VerifyModuleRecordAndFile(benchmark::State& state) {
  VerifyRecordAndFile(state, SignedGameModule(), ReleaseKind::Module);
}
BENCHMARK(BM_VerifyModuleRecordAndFile)->Unit(benchmark::kMillisecond);

void BM_VerifyBundleRecordAndFile(benchmark::State& state) {
  VerifyRecordAndFile(state, PackedGameBundle(), ReleaseKind::Bundle);
}
BENCHMARK(BM_VerifyBundleRecordAndFile)->Unit(benchmark::kMillisecond);

}  // namespace
