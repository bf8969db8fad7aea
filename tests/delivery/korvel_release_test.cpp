// What the player's side takes of a release, against a server that is not
// to be trusted: files the publisher did not sign, signed files of an older
// release under a newer number, and answers made to exhaust memory. Each is
// refused, the stored release stays as it was and the game plays on it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../platform/bundle/zip_files.h"
#include "korvel_release_server.h"
#include "platform/module/module_abi.h"

namespace tarvix {
namespace {

using platform::ReleaseKind;

// An older release than the one stored: another bundle, and a module with other bytes.
struct OlderRelease {
  std::string bundle = TheRelease().otherBundle;
  std::string module;
  OlderRelease() {
    const std::string payload(platform::ModulePayload(TheRelease().module));
    module = platform::SignModule(payload + std::string(16, '\0'), DevKey(), platform::kEngineAbiVersion);
  }
};

std::string RecordOf(const std::string& file, ReleaseKind kind, int version, const std::string& game,
                     const platform::SecretKey& key) {
  platform::ReleaseDigest digest;
  digest.Update(file);
  return platform::SignReleaseRecord({kind, game, version, file.size(), digest.Digest(), RecordArch(kind)}, key);
}

std::string WithOneByteFlipped(std::string bytes) {
  bytes[bytes.size() / 2] ^= 0x20;
  return bytes;
}

// The game's content packed again with one word of its game template changed.
std::string RepackedBundle() {
  const fs::path content = Temp("repacked");
  fs::remove_all(content);
  test::CopyGameContent(content);
  const fs::path game = content / "templates" / "tarvix_game.json";
  std::string text = *platform::ReadWholeFile(game);
  text.replace(text.find("TarvixGame"), 10, "TarvixGamf");
  platform::WriteFileAtomically(game, text);
  const fs::path zip = Temp("repacked.zip");
  publish::Pack(content, zip);
  std::string bytes = *platform::ReadWholeFile(zip);
  fs::remove_all(content);
  fs::remove(zip);
  return bytes;
}

struct KorvelReleaseTest : KorvelFlowTest {
  // The player holds release 2 of both files, each with its record.
  void StoreRelease2() {
    Stored(2, TheRelease().bundle, 2, TheRelease().module);
    storedBefore = Snapshot();
  }
  // The document as a server sends it, versions as given (any JSON).
  void Announce(const nlohmann::json& bundleVersion, const nlohmann::json& moduleVersion) {
    std::lock_guard<std::mutex> hold(served.lock);
    nlohmann::json mainData = {{"devGameName", kGame},
                               {"assetbundleversion", bundleVersion},
                           {"scriptDLLVersion", moduleVersion},
                           {"assetbundleUrl", server.Url("/bundle")},
                           {"scriptDLLUrl", server.Url("/module")}};
    served.mainDocument = nlohmann::json{{"mainData", mainData}}.dump();
  }
  void Offer(std::string bundle, std::string bundleRecord, std::string module, std::string moduleRecord) {
    std::lock_guard<std::mutex> hold(served.lock);
    served.bundle = std::move(bundle);
    served.bundleRecord = std::move(bundleRecord);
    served.module = std::move(module);
    served.moduleRecord = std::move(moduleRecord);
  }
  // Both stored files and their records, byte for byte.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> files;
    for (const std::string& path : {paths.assetBundleFilePath, paths.scriptFilePath}) {
      files.push_back(platform::ReadWholeFile(path).value_or("(none)"));
      files.push_back(platform::ReadWholeFile(delivery::StoredRecordPath(path)).value_or("(none)"));
    }
    return files;
  }
  // The run ended on the stored release 2: its bundle's content and its module's controller.
  void ExpectPlayingRelease2(const Outcome& outcome) {
    EXPECT_TRUE(Snapshot() == storedBefore) << "the stored files or their records changed";
    EXPECT_EQ(outcome.status.content, "bundle");
    EXPECT_EQ(outcome.status.bundleVersion, 2);
    EXPECT_EQ(outcome.status.controllerSource, "module");
    EXPECT_EQ(outcome.status.moduleVersion, 2);
  }
  std::vector<std::string> storedBefore;
};

TEST_F(KorvelReleaseTest, OnlyTheNewestSignedReleaseOfThisGameIsTaken) {
  const OlderRelease older;
  const platform::SecretKey otherKey = platform::GenerateKeyPair().secretKey;
  const std::string& bundle = TheRelease().bundle;
  const std::string& module = TheRelease().module;
  const platform::SecretKey key = DevKey();
  struct Row {
    const char* name;
    nlohmann::json announced;
    bool force;
    std::string bundle, bundleRecord, module, moduleRecord;
    const char* says;  // in the log, once for each file
  };
  const Row rows[] = {
      {"an older release offered as newer", 3, false, older.bundle, RecordOf(older.bundle, ReleaseKind::Bundle, 1, kGame, key),
       older.module, RecordOf(older.module, ReleaseKind::Module, 1, kGame, key), "refused: older than the stored version 2"},
      {"an older release under the stored number, forced", 2, true, older.bundle,
       RecordOf(older.bundle, ReleaseKind::Bundle, 1, kGame, key), older.module,
       RecordOf(older.module, ReleaseKind::Module, 1, kGame, key), "refused: older than the stored version 2"},
      {"an older release as \"1e300\"", "1e300", false, older.bundle,
       RecordOf(older.bundle, ReleaseKind::Bundle, 1, kGame, key), older.module,
       RecordOf(older.module, ReleaseKind::Module, 1, kGame, key), "not a plain version from 0 to 2147483647"},
      {"a release signed with another key", 3, false, bundle, RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, otherKey),
       module, RecordOf(module, ReleaseKind::Module, 3, kGame, otherKey), "its release record is refused"},
      {"a record of another game", 3, false, bundle, RecordOf(bundle, ReleaseKind::Bundle, 3, "Korvax", key), module,
       RecordOf(module, ReleaseKind::Module, 3, "Korvax", key), "refused: the record is for another game"},
      {"each file's record at the other's address", 3, false, bundle, RecordOf(module, ReleaseKind::Module, 3, kGame, key),
       module, RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, key), "refused: the record is for another kind of file"},
      {"a size that does not match", 3, false, bundle, RecordOf(bundle + "x", ReleaseKind::Bundle, 3, kGame, key), module,
       RecordOf(module + "x", ReleaseKind::Module, 3, kGame, key), " not stored: "},
      {"a digest that does not match", 3, false, WithOneByteFlipped(bundle), RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, key),
       WithOneByteFlipped(module), RecordOf(module, ReleaseKind::Module, 3, kGame, key), " not stored: "},
      {"a repacked zip", 3, false, RepackedBundle(), RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, key), module,
       RecordOf(WithOneByteFlipped(module), ReleaseKind::Module, 3, kGame, key), " not stored: "},
      {"a newer record with an older file", 3, false, older.bundle, RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, key),
       older.module, RecordOf(module, ReleaseKind::Module, 3, kGame, key), " not stored: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    StoreRelease2();
    Announce(row.announced, row.announced);
    Offer(row.bundle, row.bundleRecord, row.module, row.moduleRecord);
    const Outcome outcome = RunFlow(row.force);
    ExpectPlayingRelease2(outcome);
    int said = 0;
    for (const std::string& line : outcome.log) said += line.find(row.says) != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 2) << "one line for the bundle and one for the module";
  }
}

// At every start the stored files are judged by the records kept beside them,
// never by a number from a document: a file without a verified record of this
// game and kind, or one its record does not match, counts as absent, while a
// record that verifies stays the floor below which nothing is taken.
TEST_F(KorvelReleaseTest, StoredFilesAreJudgedByTheirOwnRecordsAtStart) {
  const OlderRelease older;
  const std::string& bundle = TheRelease().bundle;
  const platform::SecretKey key = DevKey();
  struct Row {
    const char* name;
    std::string storedFile;
    std::string storedRecord;  // empty: none
    int announced;             // the served release is this version of the game's bundle
    bool downloads;            // the file itself is asked for
    std::optional<int> versionAfter;
    const char* content;  // what the game starts on
    const char* says;
  };
  const Row rows[] = {
      {"no record", bundle, "", 3, true, 3, "bundle", "stored bundle has no release record: it counts as absent"},
      {"a record the build no longer trusts", bundle,
       RecordOf(bundle, ReleaseKind::Bundle, 2, kGame, platform::GenerateKeyPair().secretKey), 3, true, 3, "bundle",
       "stored bundle record refused"},
      {"a record of another game", bundle, RecordOf(bundle, ReleaseKind::Bundle, 2, "Korvax", key), 3, true, 3, "bundle",
       "refused: the record is for another game"},
      {"a module's record", bundle, RecordOf(bundle, ReleaseKind::Module, 2, kGame, key), 3, true, 3, "bundle",
       "refused: the record is for another kind of file"},
      {"a file swapped on disk, its release announced again", older.bundle, RecordOf(bundle, ReleaseKind::Bundle, 5, kGame, key),
       5, true, 5, "bundle", "stored bundle does not match its release record"},
      {"a file swapped on disk, an older release announced", older.bundle,
       RecordOf(bundle, ReleaseKind::Bundle, 5, kGame, key), 3, false, 5, "built-in", "older than the stored version 5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    Stored(std::nullopt, "", 2, TheRelease().module);
    platform::WriteFileAtomically(paths.assetBundleFilePath, row.storedFile);
    if (!row.storedRecord.empty()) {
      platform::WriteFileAtomically(delivery::StoredRecordPath(paths.assetBundleFilePath), row.storedRecord);
    }
    Serve(row.announced, 2);
    const Outcome outcome = RunFlow();
    EXPECT_EQ(served.bundleRequests.load(), row.downloads ? 1 : 0);
    EXPECT_EQ(StoredBundleVersion(), row.versionAfter);
    EXPECT_EQ(outcome.status.content, row.content);
    EXPECT_TRUE(outcome.Logged(row.says));
  }
}

// A module that is signed and matches its record but does not load (no
// library at all, nothing, a library of another engine ABI) is loaded once
// from its sealed copy before it may be kept, so it never replaces the
// working module.
TEST_F(KorvelReleaseTest, ASignedModuleThatDoesNotLoadNeverReplacesTheWorkingOne) {
  const platform::SecretKey key = DevKey();
  const std::uint32_t abi = platform::kEngineAbiVersion;
  const std::string otherAbiLibrary = *platform::ReadWholeFile(TARVIX_FIXTURE_MODULE_OTHER_ABI);
  struct Row {
    const char* name;
    std::string module;
  };
  const Row rows[] = {
      {"not a library", platform::SignModule("not a shared library", key, abi)},
      {"an empty payload", platform::SignModule("", key, abi)},
      {"a header of another engine ABI", platform::SignModule(platform::ModulePayload(TheRelease().module), key, abi + 1)},
      {"a library that reports another engine ABI", platform::SignModule(otherAbiLibrary, key, abi)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    StoreRelease2();
    Announce(2, 3);
    Offer(TheRelease().bundle, "", row.module, RecordOf(row.module, ReleaseKind::Module, 3, kGame, key));
    const Outcome outcome = RunFlow();
    EXPECT_EQ(served.moduleRequests.load(), 1);
    EXPECT_TRUE(outcome.Logged("downloaded code module not stored"));
    ExpectPlayingRelease2(outcome);
  }
}

// The resident memory of the process, now and at its peak, in bytes.
std::uint64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}
// From now on the peak counts from what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// An answer that inflates to `bytes` zeros, deflated as it is sent: only what
// the client reads is ever made.
std::function<void(httplib::Response&)> GzipZeros(std::uint64_t bytes) {
  return [bytes](httplib::Response& res) {
    struct Stream {
      z_stream z{};
      std::uint64_t left;
      explicit Stream(std::uint64_t n) : left(n) { deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); }
      ~Stream() { deflateEnd(&z); }
    };
    auto stream = std::make_shared<Stream>(bytes);
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider("application/octet-stream", [stream](std::size_t, httplib::DataSink& sink) {
      static const std::string zeros(1 << 20, '\0');
      const std::size_t in = static_cast<std::size_t>(std::min<std::uint64_t>(stream->left, zeros.size()));
      stream->left -= in;
      const int flush = stream->left == 0 ? Z_FINISH : Z_SYNC_FLUSH;
      stream->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream->z.avail_in = static_cast<uInt>(in);
      char out[65536];
      do {
        stream->z.next_out = reinterpret_cast<Bytef*>(out);
        stream->z.avail_out = sizeof out;
        deflate(&stream->z, flush);
        const std::size_t made = sizeof out - stream->z.avail_out;
        if (made > 0 && !sink.write(out, made)) return false;
      } while (stream->z.avail_out == 0);
      if (flush == Z_FINISH) sink.done();
      return true;
    });
  };
}

// A zip whose entry "data" says it unpacks to `claimed` bytes, in both its
// headers, while it holds `real` bytes.
std::string LyingZip(std::size_t real, std::uint32_t claimed) {
  std::string zip = test::Zip({{"manifest.json", "{}"}, {"data", std::string(real, 'a')}});
  auto patch = [&](std::uint32_t signature, std::size_t sizeAt, std::size_t nameLengthAt, std::size_t nameAt) {
    for (std::size_t at = 0; at + nameAt + 4 <= zip.size(); ++at) {
      std::uint32_t found = 0;
      std::memcpy(&found, zip.data() + at, 4);
      std::uint16_t nameLength = 0;
      std::memcpy(&nameLength, zip.data() + at + nameLengthAt, 2);
      if (found == signature && nameLength == 4 && zip.compare(at + nameAt, 4, "data") == 0) {
        std::memcpy(zip.data() + at + sizeAt, &claimed, 4);
      }
    }
  };
  patch(0x04034b50, 22, 26, 30);  // the local header
  patch(0x02014b50, 24, 28, 46);  // the central directory
  return zip;
}

std::string Noise(std::size_t bytes) {
  std::mt19937_64 random(5);
  std::string noise(bytes, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  return noise;
}

// Answers made to exhaust memory, each refused (the log says why). The bound
// is far below what an answer inflated whole would cost (a gigabyte), and well
// above what a run of the game itself needs: about 25 MiB, and about 110 MiB
// under AddressSanitizer, whose quarantine keeps freed memory resident.
TEST_F(KorvelReleaseTest, HostileAnswersAreCutWithinABoundOfMemory) {
#ifdef __SANITIZE_ADDRESS__
  constexpr std::uint64_t kBound = 256ull << 20;
#else
  constexpr std::uint64_t kBound = 96ull << 20;
#endif
  const platform::SecretKey key = DevKey();
  struct Row {
    const char* name;
    std::function<void(KorvelReleaseTest&)> arm;
    const char* says;
  };
  const std::string& bundle = TheRelease().bundle;
  const std::string& module = TheRelease().module;
  const Row rows[] = {
      {"a 1 GB gzip answer at the bundle address",
       [&](KorvelReleaseTest& t) {
         t.Announce(3, 2);
         t.served.bundleRecord = RecordOf(bundle, ReleaseKind::Bundle, 3, kGame, key);
         t.served.bundleAnswer = GzipZeros(1ull << 30);
       },
       "body longer than"},
      {"a 1 GB gzip answer at the module address",
       [&](KorvelReleaseTest& t) {
         t.Announce(2, 3);
         t.served.moduleRecord = RecordOf(module, ReleaseKind::Module, 3, kGame, key);
         t.served.moduleAnswer = GzipZeros(1ull << 30);
       },
       "body longer than"},
      {"a gzip answer at a record's address",
       [&](KorvelReleaseTest& t) {
         t.Announce(3, 2);
         t.served.bundleRecordAnswer = GzipZeros(1ull << 30);
       },
       "body longer than 1024 bytes"},
      {"a ratio bomb, signed",
       [&](KorvelReleaseTest& t) {
         t.Announce(3, 2);
         const std::string bomb = test::Zip({{"manifest.json", "{}"}, {"zeros", std::string(64u << 20, '\0')}});
         t.Offer(bomb, RecordOf(bomb, ReleaseKind::Bundle, 3, kGame, key), module, "");
       },
       "more than 32 to 1"},
      {"an entry longer than its headers say, signed",
       [&](KorvelReleaseTest& t) {
         t.Announce(3, 2);
         const std::string lying = LyingZip(8u << 20, 1000);
         t.Offer(lying, RecordOf(lying, ReleaseKind::Bundle, 3, kGame, key), module, "");
       },
       "is damaged"},
      {"a 10 MB answer where the record says 5 MB",
       [&](KorvelReleaseTest& t) {
         t.Announce(3, 2);
         const std::string noise = Noise(10u << 20);
         t.Offer(noise, RecordOf(noise.substr(0, 5u << 20), ReleaseKind::Bundle, 3, kGame, key), module, "");
       },
       "body longer than 5242880 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    StoreRelease2();
    row.arm(*this);
    ResetPeakMemory();
    const std::uint64_t before = StatusBytes("VmRSS");
    const Outcome outcome = RunFlow();
    const std::uint64_t peak = StatusBytes("VmHWM");
    EXPECT_LT(peak - std::min(peak, before), kBound) << "peak " << peak / (1 << 20) << " MiB, before "
                                                     << before / (1 << 20) << " MiB";
    ExpectPlayingRelease2(outcome);
    EXPECT_TRUE(outcome.Logged(row.says));
  }
}

}  // namespace
}  // namespace tarvix
