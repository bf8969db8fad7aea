// A release as a publisher makes it with `tarvix-publish release`, served from
// its folder by a real HTTP server on 127.0.0.1, every file of the folder as it
// stands (the signed record beside each bundle and module file included). A
// test can take a file away, replace it, publish another bundle or module
// (with a record of its own, as the publisher's tool writes it), change the
// main document, or have a file answered slowly, as a publisher's mistake or a
// poor mobile link would.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "../app/scenario.h"
#include "../platform/bundle/zip_files.h"
#include "../platform/net/test_server.h"
#include "../program_run.h"
#include "platform/module/module_machine.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_record.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix::test {

class LoopbackRelease {
 public:
  // Publishes the game's own content and module, bundle and module version 1, into `dir`.
  explicit LoopbackRelease(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_ / "files");
    // A file the folder does not hold is one answered slowly, or not found.
    server_.Routes().Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      Slow slow;
      {
        std::lock_guard lock(mutex_);
        const auto found = slow_.find(request.matches[1].str());
        if (found == slow_.end()) {
          response.status = 404;
          return;
        }
        slow = found->second;
      }
      server_.Nap(slow.firstByteDelay);
      if (slow.bytesPerSecond <= 0) {
        response.set_content(slow.bytes, "application/octet-stream");
        return;
      }
      response.set_content_provider(slow.bytes.size(), "application/octet-stream",
                                    [this, slow](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (server_.stopping) return false;
                                      const std::size_t n = std::min(slow.bytes.size() - offset,
                                                                     static_cast<std::size_t>(slow.bytesPerSecond));
                                      if (!sink.write(slow.bytes.data() + offset, n)) return false;
                                      server_.Nap(1.0);
                                      return true;
                                    });
    });
    if (!server_.Routes().set_mount_point("/", Files().string())) throw std::runtime_error("cannot serve the release");
    server_.Start();
    const ProgramRun run = RunCommand(std::string(TARVIX_PUBLISH_BINARY) + " release --key '" +
                                      publish::DevSecretKey().string() + "' --base-url " + server_.Url("") +
                                      " --bundle-version 1 --module-version 1 '" + Files().string() + "' 2>&1");
    if (run.status != 0) throw std::runtime_error("tarvix-publish release failed: " + run.output);
  }
  ~LoopbackRelease() { server_.Stop(); }

  std::string MainUrl() const { return server_.Url("/main.json"); }
  // The network goes down: nothing answers at the release's address from now on.
  void GoOffline() { server_.Stop(); }
  fs::path Files() const { return dir_ / "files"; }
  fs::path File(const std::string& name) const { return Files() / name; }
  std::string Read(const std::string& name) const { return platform::ReadWholeFile(File(name)).value_or(""); }

  void Write(const std::string& name, const std::string& bytes) const { WriteTextFile(File(name), bytes); }
  void Remove(const std::string& name) const { fs::remove(File(name)); }

  // Sets one entry of the main document's mainData.
  void SetMain(const std::string& key, const nlohmann::json& value) const {
    nlohmann::json main = ReadJsonFile(File(publish::kReleaseMainDocument));
    main["mainData"][key] = value;
    Write(publish::kReleaseMainDocument, main.dump(2));
  }

  // Packs a content folder as the release's bundle `version`, with the project's tool.
  void PackBundle(const fs::path& content, int version) const {
    const std::string bundle = publish::ReleaseBundleName("Tarvix");
    const ProgramRun run = RunCommand(std::string(TARVIX_PUBLISH_BINARY) + " pack '" + content.string() + "' '" +
                                      File(bundle).string() + "' 2>&1");
    if (run.status != 0) throw std::runtime_error("tarvix-publish pack failed: " + run.output);
    WriteRecord(bundle, platform::ReleaseKind::Bundle, version);
  }
  // Zips a content folder as the release's bundle `version` without the tool's
  // checks, as a publisher's own pipeline might: content the tool would refuse.
  void ZipBundle(const fs::path& content, int version) const {
    ZipEntries entries;
    for (const auto& e : fs::recursive_directory_iterator(content)) {
      if (!e.is_regular_file()) continue;
      entries.emplace_back(fs::relative(e.path(), content).generic_string(),
                           platform::ReadWholeFile(e.path()).value_or(""));
    }
    const std::string bundle = publish::ReleaseBundleName("Tarvix");
    Write(bundle, Zip(entries));
    WriteRecord(bundle, platform::ReleaseKind::Bundle, version);
  }
  // Bytes published as the release's bundle `version`, their record signed.
  void PublishBundleBytes(const std::string& bytes, int version) const {
    const std::string bundle = publish::ReleaseBundleName("Tarvix");
    Write(bundle, bytes);
    WriteRecord(bundle, platform::ReleaseKind::Bundle, version);
  }

  // The bundle served now published again as `version`: a new record, and the
  // main document announces it.
  void RepublishBundle(int version) const {
    WriteRecord(publish::ReleaseBundleName("Tarvix"), platform::ReleaseKind::Bundle, version);
    SetMain("assetbundleversion", version);
  }

  // Signs a module library as the release's module `version`, with the project's tool.
  void SignModule(const fs::path& library, int version) const {
    const std::string module = publish::ReleaseModuleName("Tarvix");
    const ProgramRun run = RunCommand(std::string(TARVIX_PUBLISH_BINARY) + " sign --key '" +
                                      publish::DevSecretKey().string() + "' '" + library.string() + "' '" +
                                      File(module).string() + "' 2>&1");
    if (run.status != 0) throw std::runtime_error("tarvix-publish sign failed: " + run.output);
    WriteRecord(module, platform::ReleaseKind::Module, version);
  }

  // From now on the file is answered only after `seconds`, then whole.
  void DelayFirstByte(const std::string& name, double seconds) { MakeSlow(name, {seconds, 0, {}}); }
  // From now on the file is sent at `bytesPerSecond`.
  void Trickle(const std::string& name, int bytesPerSecond) { MakeSlow(name, {0, bytesPerSecond, {}}); }

 private:
  // NAME.record beside NAME, saying under the publisher's key what NAME now holds.
  void WriteRecord(const std::string& name, platform::ReleaseKind kind, int version) const {
    const std::string bytes = Read(name);
    platform::ReleaseDigest digest;
    digest.Update(bytes);
    const std::string arch(kind == platform::ReleaseKind::Bundle ? platform::kAnyMachine : platform::ThisMachine());
    const platform::ReleaseRecord record{kind, "Tarvix", version, bytes.size(), digest.Digest(), arch};
    const auto key = platform::SecretKeyFromHex(platform::ReadWholeFile(publish::DevSecretKey()).value_or(""));
    if (!key) throw std::runtime_error("no development key to sign a release record with");
    Write(publish::ReleaseRecordName(name), platform::SignReleaseRecord(record, *key));
  }

  struct Slow {
    double firstByteDelay = 0;
    int bytesPerSecond = 0;  // 0: all at once
    std::string bytes;
  };
  void MakeSlow(const std::string& name, Slow slow) {
    slow.bytes = Read(name);
    Remove(name);
    std::lock_guard lock(mutex_);
    slow_[name] = std::move(slow);
  }

  fs::path dir_;
  TestServer server_;
  std::mutex mutex_;
  std::map<std::string, Slow> slow_;
};

}  // namespace tarvix::test
