// A real HTTP server on loopback serving the game's release as the publisher
// tool makes it, each file with its signed record, and the whole program
// started against it over a data folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../platform/net/test_server.h"
#include "delivery/korvel_flow.h"
#include "game_content_copy.h"
#include "loader_run.h"
#include "platform/core/job_runner.h"
#include "platform/module/module_machine.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_record.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"
#include "publish/publish.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGame = "Tarvix";

struct Release {
  std::string bundle;
  std::string module;
  std::string otherBundle;  // a second, different bundle holding the game asset
};

inline fs::path Temp(const std::string& name) {
  return fs::temp_directory_path() / ("tarvix-korvel-flow-" + std::to_string(::getpid()) + "-" + name);
}

// The game's own release, as the publisher tool makes it, and a second
// bundle of the same content with one more file.
inline const Release& TheRelease() {
  static const Release release = [] {
    publish::ReleaseOptions options;
    options.key = publish::DevSecretKey();
    options.baseUrl = "http://127.0.0.1:1";
    options.outDir = Temp("release");
    publish::Release(options);
    Release r;
    r.bundle = *platform::ReadWholeFile(options.outDir / publish::ReleaseBundleName(kGame));
    r.module = *platform::ReadWholeFile(options.outDir / publish::ReleaseModuleName(kGame));
    const fs::path content = Temp("content");
    test::CopyGameContent(content);
    platform::WriteFileAtomically(content / "extra.txt", "a second edition");
    publish::Pack(content, options.outDir / "other.zip");
    r.otherBundle = *platform::ReadWholeFile(options.outDir / "other.zip");
    fs::remove_all(content);
    fs::remove_all(options.outDir);
    return r;
  }();
  return release;
}

inline platform::SecretKey DevKey() {
  return *platform::SecretKeyFromHex(*platform::ReadWholeFile(publish::DevSecretKey()));
}

// The processor a record names: this one for a module, any for a bundle.
inline std::string RecordArch(platform::ReleaseKind kind) {
  return std::string(kind == platform::ReleaseKind::Bundle ? platform::kAnyMachine : platform::ThisMachine());
}

// The publisher's signed record of `file`.
inline std::string SignedRecord(const std::string& file, platform::ReleaseKind kind, int version,
                         const std::string& game = kGame) {
  platform::ReleaseDigest digest;
  digest.Update(file);
  return platform::SignReleaseRecord({kind, game, version, file.size(), digest.Digest(), RecordArch(kind)}, DevKey());
}

// The version in a stored file's record, when the record verifies.
inline std::optional<int> StoredVersion(const std::string& file) {
  const std::optional<std::string> text = platform::ReadWholeFile(delivery::StoredRecordPath(file));
  if (!text) return std::nullopt;
  const platform::RecordVerdict verdict = platform::VerifyReleaseRecord(*text, *platform::BuildPublicKey());
  return verdict.Ok() ? std::optional<int>(verdict.record.version) : std::nullopt;
}

// What the server serves; changed by a test before the run.
struct Served {
  std::mutex lock;
  std::optional<std::string> mainDocument;  // nullopt: the document request fails (500)
  std::string bundle;
  std::string module;
  std::string bundleRecord;  // empty: not found
  std::string moduleRecord;
  // When set, answers for the file in place of the bytes above.
  std::function<void(httplib::Response&)> bundleAnswer;
  std::function<void(httplib::Response&)> moduleAnswer;
  std::function<void(httplib::Response&)> bundleRecordAnswer;
  std::atomic<int> bundleRequests{0};
  std::atomic<int> moduleRequests{0};
  // Bytes of the bundle per step and the pause between steps; 0: all at once.
  std::atomic<std::size_t> bundleStepBytes{0};
  std::atomic<int> bundleStepMs{0};
};

inline std::string MainDocument(int bundleVersion, int moduleVersion, bool withUrls, const test::TestServer& server) {
  nlohmann::json data = {{"devGameName", kGame}, {"assetbundleversion", bundleVersion}, {"scriptDLLVersion", moduleVersion}};
  if (withUrls) {
    data["assetbundleUrl"] = server.Url("/bundle");
    data["scriptDLLUrl"] = server.Url("/module");
  }
  return nlohmann::json{{"mainData", data}}.dump();
}


struct KorvelFlowTest : ::testing::Test {
  fs::path data = Temp(::testing::UnitTest::GetInstance()->current_test_info()->name());
  delivery::KorvelPaths paths = delivery::ComposeKorvelPaths(data.string(), kGame);
  std::unique_ptr<platform::Preferences> prefs;
  Served served;
  test::TestServer server;

  // A fresh data folder and the release as served; the server keeps running.
  void Reset() {
    fs::remove_all(data);
    fs::create_directories(data);
    prefs = std::make_unique<platform::Preferences>(data / "preferences.json");
    std::lock_guard<std::mutex> hold(served.lock);
    served.bundle = TheRelease().bundle;
    served.module = TheRelease().module;
    served.bundleRequests = 0;
    served.moduleRequests = 0;
    served.bundleStepBytes = 0;
    served.bundleStepMs = 0;
    served.bundleRecord.clear();
    served.moduleRecord.clear();
    served.bundleAnswer = nullptr;
    served.moduleAnswer = nullptr;
    served.bundleRecordAnswer = nullptr;
  }

  void SetUp() override {
    Reset();
    server.Routes().Get("/main.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> hold(served.lock);
      if (served.mainDocument) {
        res.set_content(*served.mainDocument, "application/json");
      } else {
        res.status = 500;
      }
    });
    server.Routes().Get("/bundle", [this](const httplib::Request&, httplib::Response& res) {
      ++served.bundleRequests;
      std::lock_guard<std::mutex> hold(served.lock);
      if (served.bundleAnswer) return served.bundleAnswer(res);
      if (served.bundleStepBytes == 0) return res.set_content(served.bundle, "application/zip");
      // A slow link: the length is announced, the bytes come a step at a time.
      auto bytes = std::make_shared<std::string>(served.bundle);
      res.set_content_provider(bytes->size(), "application/zip",
                               [this, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 server.Nap(served.bundleStepMs / 1000.0);
                                 const std::size_t n = std::min(length, served.bundleStepBytes.load());
                                 return !server.stopping && sink.write(bytes->data() + offset, n);
                               });
    });
    server.Routes().Get("/bundle404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>Not Found</html>", "text/html");
    });
    for (const auto& [path, record] : {std::pair{"/bundle.record", &served.bundleRecord},
                                       std::pair{"/module.record", &served.moduleRecord}}) {
      server.Routes().Get(path, [this, record](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> hold(served.lock);
        if (record == &served.bundleRecord && served.bundleRecordAnswer) return served.bundleRecordAnswer(res);
        if (record->empty()) {
          res.status = 404;
          return;
        }
        res.set_content(*record, "text/plain");
      });
    }
    server.Routes().Get("/module", [this](const httplib::Request&, httplib::Response& res) {
      ++served.moduleRequests;
      std::lock_guard<std::mutex> hold(served.lock);
      if (served.moduleAnswer) return served.moduleAnswer(res);
      res.set_content(served.module, "application/octet-stream");
    });
    server.Start();
  }
  void TearDown() override {
    server.Stop();
    fs::remove_all(data);
  }

  // The publisher's release under these versions: the document and the
  // records of the release's own files (whatever file the server sends).
  void Serve(int bundleVersion, int moduleVersion, bool withUrls = true) {
    std::lock_guard<std::mutex> hold(served.lock);
    served.mainDocument = MainDocument(bundleVersion, moduleVersion, withUrls, server);
    served.bundleRecord = SignedRecord(TheRelease().bundle, platform::ReleaseKind::Bundle, bundleVersion);
    served.moduleRecord = SignedRecord(TheRelease().module, platform::ReleaseKind::Module, moduleVersion);
  }
  // A signed record of the file the server sends now (a publisher who signed a bad file).
  void SignServedBundle(int version) {
    std::lock_guard<std::mutex> hold(served.lock);
    served.bundleRecord = SignedRecord(served.bundle, platform::ReleaseKind::Bundle, version);
  }
  // Files kept by an earlier run, each with the record it was taken under (of
  // the release's file when the file itself has gone missing).
  void Stored(std::optional<int> bundleVersion, const std::string& bundleFile, std::optional<int> moduleVersion,
              const std::string& moduleFile) {
    fs::create_directories(paths.folderPath);
    if (bundleVersion) {
      platform::WriteFileAtomically(
          delivery::StoredRecordPath(paths.assetBundleFilePath),
          SignedRecord(bundleFile.empty() ? TheRelease().bundle : bundleFile, platform::ReleaseKind::Bundle, *bundleVersion));
    }
    if (moduleVersion) {
      platform::WriteFileAtomically(
          delivery::StoredRecordPath(paths.scriptFilePath),
          SignedRecord(moduleFile.empty() ? TheRelease().module : moduleFile, platform::ReleaseKind::Module, *moduleVersion));
    }
    if (!bundleFile.empty()) platform::WriteFileAtomically(paths.assetBundleFilePath, bundleFile);
    if (!moduleFile.empty()) platform::WriteFileAtomically(paths.scriptFilePath, moduleFile);
  }
  std::optional<int> StoredBundleVersion() const { return StoredVersion(paths.assetBundleFilePath); }
  std::optional<int> StoredModuleVersion() const { return StoredVersion(paths.scriptFilePath); }

  struct Outcome {
    delivery::KorvelStatus status;
    std::vector<float> progress;
    std::vector<std::string> log;
    bool loadGameFromLocalStoredAssetBundle = false;
    bool useLocalGamePrefab = false;
    std::string attached;  // type name of the component on the object named after the game
    int controllers = 0;   // game controllers running once the player sees the home screen
    bool Logged(std::string_view text) const {
      for (const auto& line : log) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    }
  };

  // The whole program, started as a player starts it, against the server.
  // Every run ends in one playable game: the home screen, one controller.
  Outcome RunFlow(bool force = false, std::optional<double> deadline = std::nullopt) {
    prefs.reset();  // the program owns the preference file while it runs
    Outcome outcome;
    {
      app::HostOptions options;
      options.edition = StorePlatform::KorvelStore;
      options.mainUrl = server.Url("/main.json");
      options.forceRefresh = force;
      options.contentDeadlineSeconds = deadline;
      test::LoaderRun run(data, options);
      auto flowEnded = [&] {
        const delivery::GameDownloader* loader = run.Loader();
        if (loader) {
          const float target = loader->loadingBarFillTargetAmount;
          if (outcome.progress.empty() || outcome.progress.back() != target) outcome.progress.push_back(target);
        }
        return loader && loader->korvelFlow && !loader->korvelFlow->Status().controllerSource.empty() &&
               !run.InFlight() && !platform::BackgroundWorkPending();
      };
      EXPECT_TRUE(run.RunUntil(flowEnded, 30.0)) << "the flow did not reach the hand-over";
      EXPECT_TRUE(run.RunUntil([&] { return run.AtHome(); }, 30.0)) << "the player never saw the home screen";
      for (const auto& root : run.Engine().GetScene().Roots()) {
        for (Tarvix* t : root->GetComponentsInChildren<Tarvix>(true)) outcome.controllers += t->Enabled() ? 1 : 0;
      }
      EXPECT_EQ(outcome.controllers, 1) << "exactly one game runs";
      const delivery::GameDownloader* loader = run.Loader();
      outcome.status = loader->korvelFlow->Status();
      outcome.loadGameFromLocalStoredAssetBundle = loader->loadGameFromLocalStoredAssetBundle;
      outcome.useLocalGamePrefab = loader->useLocalGamePrefab;
      for (const auto& line : run.Engine().GetLog().History()) outcome.log.push_back(line.text);
      if (platform::SceneObject* holder = run.Engine().GetScene().Find(kGame)) {
        if (!holder->Components().empty()) outcome.attached = std::string(holder->Components().front()->TypeName());
      }
    }
    prefs = std::make_unique<platform::Preferences>(data / "preferences.json");
    return outcome;
  }

  std::string StoredBundle() const { return platform::ReadWholeFile(paths.assetBundleFilePath).value_or(""); }
  std::string StoredModule() const { return platform::ReadWholeFile(paths.scriptFilePath).value_or(""); }
};

}  // namespace
}  // namespace tarvix
