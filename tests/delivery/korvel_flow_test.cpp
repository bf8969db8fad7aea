// The KorvelStore full flow against a real HTTP server on loopback serving a
// release made by the publisher tool: the version decisions row by row, the
// safe handling of bad downloads, and the hand-over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../platform/net/test_server.h"
#include "delivery/korvel_flow.h"
#include "loader_run.h"
#include "platform/bundle/background_work.h"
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

fs::path Temp(const std::string& name) {
  return fs::temp_directory_path() / ("tarvix-korvel-flow-" + std::to_string(::getpid()) + "-" + name);
}

// The game's own release, as the publisher tool makes it, and a second
// bundle of the same content with one more file.
const Release& TheRelease() {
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
    fs::copy(publish::DefaultContentDir(), content, fs::copy_options::recursive);
    platform::WriteFileAtomically(content / "extra.txt", "a second edition");
    publish::Pack(content, options.outDir / "other.zip");
    r.otherBundle = *platform::ReadWholeFile(options.outDir / "other.zip");
    fs::remove_all(content);
    fs::remove_all(options.outDir);
    return r;
  }();
  return release;
}

// What the server serves; changed by a test before the run.
struct Served {
  std::mutex lock;
  std::optional<std::string> mainDocument;  // nullopt: the document request fails (500)
  std::string bundle;
  std::string module;
  std::atomic<int> bundleRequests{0};
  std::atomic<int> moduleRequests{0};
  // Bytes of the bundle per step and the pause between steps; 0: all at once.
  std::atomic<std::size_t> bundleStepBytes{0};
  std::atomic<int> bundleStepMs{0};
};

std::string MainDocument(int bundleVersion, int moduleVersion, bool withUrls, const test::TestServer& server) {
  nlohmann::json data = {{"devGameName", kGame}, {"assetbundleversion", bundleVersion}, {"scriptDLLVersion", moduleVersion}};
  if (withUrls) {
    data["assetbundleUrl"] = server.Url("/bundle");
    data["scriptDLLUrl"] = server.Url("/module");
  }
  return nlohmann::json{{"mainData", data}}.dump();
}

// The progress targets a run went through, without the steps of a download
// in between (checked to lie between the marks they join), up to `count` marks.
std::vector<float> Milestones(const std::vector<float>& progress, std::size_t count) {
  std::vector<float> marks;
  for (std::size_t i = 0; i < progress.size() && marks.size() < count; ++i) {
    const float p = progress[i];
    if (p == 0.0f || p == 0.25f || p == 0.75f || p == 1.0f) {
      marks.push_back(p);
    } else {
      EXPECT_TRUE(!marks.empty() && p > marks.back() && p < 1.0f) << "a download step at " << p;
    }
  }
  return marks;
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
    server.Routes().Get("/module", [this](const httplib::Request&, httplib::Response& res) {
      ++served.moduleRequests;
      std::lock_guard<std::mutex> hold(served.lock);
      res.set_content(served.module, "application/octet-stream");
    });
    server.Start();
  }
  void TearDown() override {
    server.Stop();
    fs::remove_all(data);
  }

  void Serve(int bundleVersion, int moduleVersion, bool withUrls = true) {
    std::lock_guard<std::mutex> hold(served.lock);
    served.mainDocument = MainDocument(bundleVersion, moduleVersion, withUrls, server);
  }
  void Stored(std::optional<int> bundleVersion, const std::string& bundleFile, std::optional<int> moduleVersion,
              const std::string& moduleFile) {
    fs::create_directories(paths.folderPath);
    if (bundleVersion) prefs->SetInt("TarvixassetBundleVersion", *bundleVersion);
    if (moduleVersion) prefs->SetInt("TarvixscriptDLLVersion", *moduleVersion);
    if (!bundleFile.empty()) platform::WriteFileAtomically(paths.assetBundleFilePath, bundleFile);
    if (!moduleFile.empty()) platform::WriteFileAtomically(paths.scriptFilePath, moduleFile);
  }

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

TEST_F(KorvelFlowTest, BundleVersionDecisions) {
  struct Row {
    const char* name;
    std::optional<int> stored;
    const char* file;  // "good", "other", "garbage" or "" (none)
    int document;
    bool force;
    bool downloads;
    int storedAfter;
  };
  const Row rows[] = {
      {"stored 3, document 3, usable file", 3, "other", 3, false, false, 3},
      {"stored 3, document 4", 3, "other", 4, false, true, 4},
      {"stored 5, document 4", 5, "other", 4, false, false, 5},
      {"stored 3, document 3, file missing", 3, "", 3, false, true, 3},
      {"stored 3, document 3, file unusable", 3, "garbage", 3, false, true, 3},
      {"forced, document 0, usable file", 7, "other", 0, true, false, 0},
      {"forced, document 0, no file", 7, "", 0, true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    const std::string file = std::string(row.file) == "other" ? TheRelease().otherBundle
                             : std::string(row.file) == "garbage" ? std::string("not a zip")
                                                                   : std::string();
    Stored(row.stored, file, 1, TheRelease().module);
    Serve(row.document, 1);
    const Outcome outcome = RunFlow(row.force);
    EXPECT_EQ(served.bundleRequests.load(), row.downloads ? 1 : 0);
    EXPECT_EQ(prefs->GetInt("TarvixassetBundleVersion"), row.storedAfter);
    EXPECT_EQ(StoredBundle(), row.downloads ? TheRelease().bundle : file);
    EXPECT_TRUE(outcome.Logged(std::string("isNewAssetBundleVersionAvailable ") +
                               (row.document > (row.force ? 0 : row.stored.value_or(0)) ? "True" : "False")));
    // Until the hand-over the bar moves to 0.75 only when a downloaded bundle's
    // game asset loaded; on the way it shows the bytes as they arrive.
    const std::vector<float> bar = row.downloads ? std::vector<float>{0.0f, 0.25f, 0.75f} : std::vector<float>{0.0f, 0.25f};
    EXPECT_EQ(Milestones(outcome.progress, bar.size()), bar);
    EXPECT_EQ(outcome.attached, kGame);
  }
}

TEST_F(KorvelFlowTest, ModuleVersionDecisions) {
  // Stored equal and verified: used as it is, and it is what the game runs.
  Stored(1, TheRelease().bundle, 2, TheRelease().module);
  Serve(1, 2);
  Outcome outcome = RunFlow();
  EXPECT_EQ(served.moduleRequests.load(), 0);
  EXPECT_EQ(outcome.status.controllerSource, "module");
  EXPECT_TRUE(outcome.status.moduleVerified);

  // Document above: downloaded, stored and recorded.
  Serve(1, 3);
  outcome = RunFlow();
  EXPECT_EQ(served.moduleRequests.load(), 1);
  EXPECT_EQ(prefs->GetInt("TarvixscriptDLLVersion"), 3);
  EXPECT_EQ(StoredModule(), TheRelease().module);
  EXPECT_TRUE(outcome.Logged("downloading new script DLL 3"));
  EXPECT_TRUE(outcome.Logged("script DLL bytes " + std::to_string(TheRelease().module.size())));

  // Stored equal but tampered on disk: counts as absent, so it is fetched again.
  std::string tampered = TheRelease().module;
  tampered[tampered.size() / 2] ^= 1;
  platform::WriteFileAtomically(paths.scriptFilePath, tampered);
  outcome = RunFlow();
  EXPECT_EQ(served.moduleRequests.load(), 2);
  EXPECT_EQ(StoredModule(), TheRelease().module);
  EXPECT_EQ(outcome.status.controllerSource, "module");
}

// A download that is not a verified module (an error page, a cut file, nothing
// at all) never replaces a working stored module and records no version, so a
// fixed file under the same version is fetched at the next start. The stored
// module still starts the game meanwhile, and the dump says which one runs.
TEST_F(KorvelFlowTest, BadModuleDownloadsLeaveTheStoredModuleInUse) {
  const std::string cut = TheRelease().module.substr(0, TheRelease().module.size() / 2);
  for (const std::string& bytes : {std::string("<html>Not Found</html>"), cut}) {
    Reset();
    Stored(1, TheRelease().bundle, 1, TheRelease().module);
    served.module = bytes;
    Serve(1, 2);
    Outcome outcome = RunFlow();
    EXPECT_EQ(served.moduleRequests.load(), 1);
    EXPECT_EQ(StoredModule(), TheRelease().module);
    EXPECT_EQ(prefs->GetInt("TarvixscriptDLLVersion"), 1) << "a refused file records nothing";
    EXPECT_TRUE(outcome.Logged("downloaded code module not stored"));
    EXPECT_EQ(outcome.status.controllerSource, "module");
    EXPECT_EQ(outcome.status.moduleVersion, 1);

    // The publisher mends the file under the same version.
    {
      std::lock_guard<std::mutex> hold(served.lock);
      served.module = TheRelease().module;
    }
    outcome = RunFlow();
    EXPECT_EQ(served.moduleRequests.load(), 2);
    EXPECT_EQ(prefs->GetInt("TarvixscriptDLLVersion"), 2);
    EXPECT_EQ(outcome.status.moduleVersion, 2);
  }
}

TEST_F(KorvelFlowTest, FirstRunModuleDownloadOfNoBytes) {
  served.module.clear();
  Serve(1, 1);
  Outcome outcome = RunFlow();
  EXPECT_FALSE(prefs->HasKey("TarvixscriptDLLVersion")) << "no file, no version";
  EXPECT_FALSE(fs::exists(paths.scriptFilePath));
  // No module at the hand-over: the built-in controller starts the game.
  EXPECT_EQ(outcome.status.controllerSource, "built-in");
  EXPECT_EQ(outcome.attached, kGame);
  EXPECT_TRUE(outcome.Logged("no verified code module: attaching the built-in game controller"));
  // The next run with the same document version finds no module and asks again.
  outcome = RunFlow();
  EXPECT_EQ(served.moduleRequests.load(), 2);
}

TEST_F(KorvelFlowTest, AFailedDocumentRequestReadsAndWritesNoVersion) {
  Stored(std::nullopt, TheRelease().bundle, std::nullopt, TheRelease().module);
  {
    std::lock_guard<std::mutex> hold(served.lock);
    served.mainDocument.reset();
  }
  const Outcome outcome = RunFlow();
  EXPECT_FALSE(prefs->HasKey("TarvixassetBundleVersion"));
  EXPECT_FALSE(prefs->HasKey("TarvixscriptDLLVersion"));
  EXPECT_EQ(served.bundleRequests.load() + served.moduleRequests.load(), 0);
  EXPECT_TRUE(outcome.loadGameFromLocalStoredAssetBundle);
  // The finishing step finds the game in the stored bundle: no local template.
  EXPECT_FALSE(outcome.useLocalGamePrefab);
  // The stored module is still loaded at the hand-over.
  EXPECT_EQ(outcome.status.controllerSource, "module");
  EXPECT_EQ(prefs->GetString("TarvixscriptFilePath"), paths.scriptFilePath);
  EXPECT_EQ(prefs->GetString("TarvixassetBundleFilePath"), paths.assetBundleFilePath);
}

// A first start whose bundle download fails has no content to build a board
// from: the game starts from the built-in content with the built-in controller
// (the module that did arrive is kept for the next start), and nothing is stored.
TEST_F(KorvelFlowTest, AFirstRunBundleFailureStartsTheBuiltInGame) {
  struct Row {
    const char* name;
    int status;
    std::string body;
  };
  const Row rows[] = {{"404", 404, "<html>Not Found</html>"}, {"empty", 200, ""}, {"not a zip", 200, "not a zip"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    served.bundle = row.body;
    {
      std::lock_guard<std::mutex> hold(served.lock);
      served.mainDocument = MainDocument(1, 1, true, server);
      if (row.status == 404) {
        nlohmann::json document = nlohmann::json::parse(*served.mainDocument);
        document["mainData"]["assetbundleUrl"] = server.Url("/bundle404");
        served.mainDocument = document.dump();
      }
    }
    const Outcome outcome = RunFlow();
    EXPECT_FALSE(fs::exists(paths.assetBundleFilePath));
    EXPECT_FALSE(prefs->HasKey("TarvixassetBundleVersion"));
    EXPECT_EQ(outcome.attached, "") << "no controller beside the built-in game";
    EXPECT_TRUE(outcome.useLocalGamePrefab);
    EXPECT_EQ(outcome.status.content, "built-in");
    EXPECT_EQ(outcome.status.controllerSource, "built-in");
    EXPECT_TRUE(outcome.Logged("no usable asset bundle: the game starts from its built-in content and controller"));
    EXPECT_FALSE(outcome.Logged("no slot template"));
    EXPECT_EQ(StoredModule(), TheRelease().module) << "the module is kept for the next start";
  }
}

TEST_F(KorvelFlowTest, BundleWithoutTheGameAssetOrNotABundleIsNotStored) {
  // A newer bundle that opens but lacks the game asset: refused, and the game
  // runs on the stored bundle with the module's controller, alone.
  const fs::path content = Temp("no-game");
  fs::create_directories(content);
  platform::WriteFileAtomically(content / "manifest.json", "{}");
  publish::Pack(content, Temp("no-game.zip"));
  served.bundle = *platform::ReadWholeFile(Temp("no-game.zip"));
  fs::remove_all(content);
  fs::remove(Temp("no-game.zip"));
  Stored(1, TheRelease().otherBundle, 1, TheRelease().module);
  Serve(2, 1);
  Outcome outcome = RunFlow();
  EXPECT_FALSE(outcome.useLocalGamePrefab) << "no local game beside the stored one";
  EXPECT_TRUE(outcome.Logged("downloaded asset bundle refused: no template \"TarvixGame\""));
  EXPECT_EQ(outcome.status.controllerSource, "module");
  EXPECT_EQ(outcome.status.content, "bundle");
  EXPECT_EQ(outcome.status.bundleVersion, 1);
  EXPECT_EQ(StoredBundle(), TheRelease().otherBundle);
  EXPECT_EQ(prefs->GetInt("TarvixassetBundleVersion"), 1);

  // A stored bundle without the game asset at equal versions: no download, and
  // the finishing step turns to the local game template, the only game.
  const std::string noGame = served.bundle;
  Reset();
  Stored(2, noGame, 1, TheRelease().module);
  Serve(2, 1);
  outcome = RunFlow();
  EXPECT_EQ(served.bundleRequests.load(), 0);
  EXPECT_TRUE(outcome.loadGameFromLocalStoredAssetBundle);
  EXPECT_TRUE(outcome.useLocalGamePrefab);
  EXPECT_EQ(outcome.attached, "");
  EXPECT_EQ(outcome.status.content, "built-in");

  // Bytes that are no bundle at all: refused with a line; the stored one stays.
  Reset();
  Stored(1, TheRelease().otherBundle, 1, TheRelease().module);
  Serve(2, 1);
  served.bundle = "<html>Not Found</html>";
  outcome = RunFlow();
  EXPECT_FALSE(outcome.useLocalGamePrefab);
  EXPECT_TRUE(outcome.Logged("downloaded asset bundle refused"));
  EXPECT_EQ(StoredBundle(), TheRelease().otherBundle);
  EXPECT_EQ(prefs->GetInt("TarvixassetBundleVersion"), 1);
}

// A slow bundle server: the bar shows the bytes as they come; one slower than
// the deadline is abandoned for the run (nothing stored, nothing recorded) and
// the stored game starts, or on a first start the built-in one.
TEST_F(KorvelFlowTest, SlowBundleDownloadsShowProgressAndYieldToTheDeadline) {
  struct Row {
    const char* name;
    bool storedGame;
    std::size_t stepBytes;
    int stepMs;
    bool completes;
  };
  const Row rows[] = {
      {"paced, inside the deadline", true, 128 * 1024, 40, true},
      {"2 KB/s, a stored game", true, 2048, 1000, false},
      {"2 KB/s, first start", false, 2048, 1000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    if (row.storedGame) Stored(1, TheRelease().otherBundle, 1, TheRelease().module);
    Serve(2, 1);
    served.bundleStepBytes = row.stepBytes;
    served.bundleStepMs = row.stepMs;
    const Outcome outcome = RunFlow(false, 5.0);
    EXPECT_EQ(served.bundleRequests.load(), 1);
    if (row.completes) {
      EXPECT_EQ(StoredBundle(), TheRelease().bundle);
      EXPECT_EQ(prefs->GetInt("TarvixassetBundleVersion"), 2);
      bool stepShown = false;
      for (float p : outcome.progress) stepShown = stepShown || (p > 0.25f && p < 0.75f);
      EXPECT_TRUE(stepShown) << "the bar stood still while the bundle came";
      EXPECT_FALSE(outcome.status.deadlinePassed);
      continue;
    }
    EXPECT_TRUE(outcome.status.deadlinePassed);
    EXPECT_TRUE(outcome.Logged("s passed: the asset bundle download is abandoned for this run"));
    EXPECT_TRUE(outcome.Logged("content deadline passed: the code module is not downloaded in this run") ||
                served.moduleRequests.load() == 0);
    EXPECT_EQ(StoredBundle(), row.storedGame ? TheRelease().otherBundle : std::string());
    EXPECT_EQ(prefs->GetInt("TarvixassetBundleVersion"), row.storedGame ? 1 : 0);
    EXPECT_EQ(outcome.status.content, row.storedGame ? "bundle" : "built-in");
  }
}

TEST_F(KorvelFlowTest, MissingAddressesMakeNoRequest) {
  Stored(std::nullopt, "", std::nullopt, "");
  Serve(1, 1, /*withUrls=*/false);
  const Outcome outcome = RunFlow();
  EXPECT_EQ(served.bundleRequests.load() + served.moduleRequests.load(), 0);
  EXPECT_TRUE(outcome.Logged("the main document gives no assetbundleUrl"));
  EXPECT_TRUE(outcome.Logged("the main document gives no scriptDLLUrl"));
  EXPECT_FALSE(prefs->HasKey("TarvixscriptDLLVersion"));
  EXPECT_EQ(outcome.status.controllerSource, "built-in");
}

}  // namespace
}  // namespace tarvix
