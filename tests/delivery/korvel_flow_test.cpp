// The KorvelStore full flow against a real HTTP server on loopback serving a
// release made by the publisher tool, each file with its signed record: the
// version decisions row by row, the safe handling of bad downloads, and the
// hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_release_server.h"

namespace tarvix {
namespace {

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

TEST_F(KorvelFlowTest, BundleVersionDecisions) {
  struct Row {
    const char* name;
    std::optional<int> stored;
    const char* file;  // "other", "garbage" (signed, but no bundle) or "" (gone)
    int document;
    bool force;
    bool isNew;  // what the flow says of the document's version
    bool downloads;
    int storedAfter;
  };
  const Row rows[] = {
      {"stored 3, document 3, usable file", 3, "other", 3, false, false, false, 3},
      {"stored 3, document 4", 3, "other", 4, false, true, true, 4},
      {"stored 5, document 4", 5, "other", 4, false, false, false, 5},
      {"stored 3, document 3, file missing", 3, "", 3, false, true, true, 3},
      {"stored 3, document 3, file unusable", 3, "garbage", 3, false, false, true, 3},
      {"forced, document 7, usable file", 7, "other", 7, true, true, true, 7},
      {"forced, document 0 below the stored 7: a rollback", 7, "other", 0, true, true, false, 7},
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
    EXPECT_EQ(StoredBundleVersion(), row.storedAfter);
    EXPECT_EQ(StoredBundle(), row.downloads ? TheRelease().bundle : file);
    EXPECT_TRUE(outcome.Logged(std::string("isNewAssetBundleVersionAvailable ") + (row.isNew ? "True" : "False")));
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
  EXPECT_EQ(StoredModuleVersion(), 3);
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
    EXPECT_EQ(StoredModuleVersion(), 1) << "a refused file records nothing";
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
    EXPECT_EQ(StoredModuleVersion(), 2);
    EXPECT_EQ(outcome.status.moduleVersion, 2);
  }
}

TEST_F(KorvelFlowTest, FirstRunModuleDownloadOfNoBytes) {
  served.module.clear();
  Serve(1, 1);
  Outcome outcome = RunFlow();
  EXPECT_EQ(StoredModuleVersion(), std::nullopt) << "no file, no version";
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
  Stored(1, TheRelease().bundle, 1, TheRelease().module);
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
    Serve(1, 1);
    {
      std::lock_guard<std::mutex> hold(served.lock);
      if (row.status == 404) {
        nlohmann::json document = nlohmann::json::parse(*served.mainDocument);
        document["mainData"]["assetbundleUrl"] = server.Url("/bundle404");
        served.mainDocument = document.dump();
      }
    }
    const Outcome outcome = RunFlow();
    EXPECT_FALSE(fs::exists(paths.assetBundleFilePath));
    EXPECT_EQ(StoredBundleVersion(), std::nullopt);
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
  SignServedBundle(2);
  Outcome outcome = RunFlow();
  EXPECT_FALSE(outcome.useLocalGamePrefab) << "no local game beside the stored one";
  EXPECT_TRUE(outcome.Logged("downloaded asset bundle refused: no template \"TarvixGame\""));
  EXPECT_EQ(outcome.status.controllerSource, "module");
  EXPECT_EQ(outcome.status.content, "bundle");
  EXPECT_EQ(outcome.status.bundleVersion, 1);
  EXPECT_EQ(StoredBundle(), TheRelease().otherBundle);
  EXPECT_EQ(StoredBundleVersion(), 1);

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

  // Bytes that are no bundle at all, even signed: refused with a line; the stored one stays.
  Reset();
  Stored(1, TheRelease().otherBundle, 1, TheRelease().module);
  Serve(2, 1);
  served.bundle = "<html>Not Found</html>";
  SignServedBundle(2);
  outcome = RunFlow();
  EXPECT_FALSE(outcome.useLocalGamePrefab);
  EXPECT_TRUE(outcome.Logged("downloaded asset bundle refused"));
  EXPECT_EQ(StoredBundle(), TheRelease().otherBundle);
  EXPECT_EQ(StoredBundleVersion(), 1);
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
      EXPECT_EQ(StoredBundleVersion(), 2);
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
    EXPECT_EQ(StoredBundleVersion(), row.storedGame ? std::optional<int>(1) : std::nullopt);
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
  EXPECT_EQ(StoredModuleVersion(), std::nullopt);
  EXPECT_EQ(outcome.status.controllerSource, "built-in");
}

}  // namespace
}  // namespace tarvix
