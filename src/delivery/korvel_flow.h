// The KorvelStore edition's full content flow: the main document, then the
// asset bundle and the code module, each kept by version in the data folder
// and downloaded again only when the main document names a newer version (or
// the stored file cannot be used), then the hand-over to the game controller
// taken from the verified module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/korvel_cache.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/core/routine.h"
#include "platform/json/json.h"
#include "platform/module/code_module.h"
#include "platform/net/http_client.h"

namespace tarvix::platform {
class Component;
class Engine;
class HttpClient;
}  // namespace tarvix::platform

namespace tarvix::delivery {

// The loader's fields that the full flow reads and writes, by reference, so
// the flow works on the loader's own fields under their own names.
struct KorvelLoaderView {
  std::string& devGameName;  // the configured name, then the main document's
  bool& showDebug;
  bool& forceLoadNewScriptAssetBundle;
  std::optional<platform::Json>& mainJsonData;
  bool& useLocalGamePrefab;
  bool& loadGameFromLocalStoredAssetBundle;
  std::shared_ptr<platform::AssetBundle>& assetBundle;
  std::string& assetBundleURL;
  int& newAssetBundleVersion;
  std::string& scriptURL;
  int& newScriptDLLVersion;
  std::string& folderPath;
  std::string& gameFolderName;
  std::string& assetBundleFileName;
  std::string& scriptFileName;
  std::string& assetBundleFilePath;
  std::string& scriptFilePath;
  std::shared_ptr<platform::LoadedModule>& assembly;
  bool korvelEdition = true;  // false when started through DownloadMainJsonData in the other edition

  KorvelPaths Paths() const {
    return {gameFolderName, folderPath, assetBundleFileName, assetBundleFilePath, scriptFileName, scriptFilePath};
  }
  void SetPaths(const KorvelPaths& p) {
    gameFolderName = p.gameFolderName;
    folderPath = p.folderPath;
    assetBundleFileName = p.assetBundleFileName;
    assetBundleFilePath = p.assetBundleFilePath;
    scriptFileName = p.scriptFileName;
    scriptFilePath = p.scriptFilePath;
  }
};

// The same fields held by value, for a host without a loader of its own
// (tests and benchmarks).
struct KorvelLoaderFields {
  std::string devGameName;
  bool showDebug = true;
  bool forceLoadNewScriptAssetBundle = false;
  std::optional<platform::Json> mainJsonData;
  bool useLocalGamePrefab = false;
  bool loadGameFromLocalStoredAssetBundle = false;
  std::shared_ptr<platform::AssetBundle> assetBundle;
  std::string assetBundleURL;
  int newAssetBundleVersion = 0;
  std::string scriptURL;
  int newScriptDLLVersion = 0;
  std::string folderPath, gameFolderName, assetBundleFileName, scriptFileName, assetBundleFilePath, scriptFilePath;
  std::shared_ptr<platform::LoadedModule> assembly;

  KorvelLoaderView View(bool korvelEdition = true) {
    return {devGameName, showDebug, forceLoadNewScriptAssetBundle, mainJsonData, useLocalGamePrefab,
            loadGameFromLocalStoredAssetBundle, assetBundle, assetBundleURL, newAssetBundleVersion, scriptURL,
            newScriptDLLVersion, folderPath, gameFolderName, assetBundleFileName, scriptFileName,
            assetBundleFilePath, scriptFilePath, assembly, korvelEdition};
  }
};

// What the state dump shows of the module and the bundle.
struct KorvelStatus {
  bool moduleLoaded = false;
  std::string modulePath;
  bool moduleVerified = false;
  std::string controllerSource;  // "module" or "built-in"; empty before the hand-over
  std::optional<int> moduleVersion;  // the stored version of the module the game runs
  bool bundleOpen = false;
  std::size_t bundleEntries = 0;
  bool bundleHasGameAsset = false;
  std::string content;               // "bundle" or "built-in": what the game was started on
  std::optional<int> bundleVersion;  // the stored version of the bundle the game runs on
  bool deadlinePassed = false;       // downloads were abandoned for this run
};

// One GET: the error text (empty on success) and the body.
struct FetchResult {
  std::string error;
  std::vector<std::uint8_t> body;
  std::string_view View() const { return {reinterpret_cast<const char*>(body.data()), body.size()}; }
};
struct FetchRequest {
  std::string url;
  long timeLimitMs = 0;  // above 0: the request ends within it
  std::function<void(std::uint64_t received, std::uint64_t expected)> progress;
};
// Starts the GET; `done` runs on the frame loop unless the returned function
// (which cancels the request) runs first.
using Fetch = std::function<std::function<void()>(FetchRequest request, std::function<void(FetchResult)> done)>;

// Limits of a bundle or module download: far bigger than a document, and
// allowed to be slow but steady. The flow's deadline (content_deadline.h)
// bounds it in practice.
platform::HttpLimits DownloadLimits(std::size_t maxBytes);
// GETs through the engine's HTTP client with DownloadLimits(maxBytes).
Fetch HttpFetch(platform::HttpClient& http, std::size_t maxBytes);

// Set when a routine ends, however it ends (its frame is destroyed then), so
// that the routine that started it can wait for it.
using DoneFlag = std::shared_ptr<bool>;

// The loader's own steps that the full flow runs at its places. Each routine
// sets its DoneFlag when it ends.
struct KorvelLoaderSteps {
  // The document stage from its step 2 on; sets *received when a new document arrived.
  std::function<platform::Routine(std::string url, bool* received, DoneFlag done)> documentStage;
  // The finishing step, with its 1-second wait before the local game template.
  std::function<platform::Routine(DoneFlag done)> finishingStep;
  std::function<void(float)> setProgressTarget;
  std::function<float()> progressTarget;
  // Whether the loader holds a local game template, the game the flow falls
  // back to when no usable bundle is at hand.
  std::function<bool()> hasLocalGame;
};

// Sets the flag when destroyed: a local of a routine, so the flag is set when
// the routine's frame goes, whether it returned or was stopped.
struct DoneGuard {
  DoneFlag flag;
  ~DoneGuard() {
    if (flag) *flag = true;
  }
};

class KorvelFlow {
 public:
  KorvelFlow(platform::Component& owner, KorvelLoaderView fields, KorvelLoaderSteps steps, Fetch fetch,
             platform::ModuleCache& modules);

  // The whole flow as a routine of the owner that keeps the flow alive while
  // it runs, so a loader may start a new flow and drop this one meanwhile.
  static platform::Routine Run(std::shared_ptr<KorvelFlow> flow, std::string url);

  // LoadAssetBundleAndDLL: the whole flow, as a routine of the owner.
  platform::Routine LoadAssetBundleAndDLL(std::string url, DoneFlag done = nullptr);
  platform::Routine LoadAssetBundle(DoneFlag done);
  platform::Routine LoadScript(DoneFlag done);

  const KorvelStatus& Status() const { return status_; }

  // Bundles bigger than this are not downloaded whole.
  static constexpr std::size_t kMaxBundleBytes = 512u << 20;
  // The fill bar moves in steps of at least this while a file downloads: each
  // step is a write of the preference store.
  static constexpr float kProgressStep = 0.05f;

  // Milliseconds left before the deadline (at least 1 while it has not passed).
  long RemainingMs() const;
  bool Expired() const { return RemainingMs() <= 0; }

 private:
  enum class StoredVerdict { Unknown, Usable, Unusable };

  platform::Engine& GetEngine() const;
  std::string Key(const char* suffix) const { return fields_.devGameName + suffix; }
  void Debug(const std::string& line) const;
  void NoteBundle(const platform::AssetBundle* bundle);
  // The gate (game_bundle_gate.h) under the current game name; logs the refusal.
  bool Refused(const platform::AssetBundle& bundle, const std::string& which) const;
  // Starts the routine on the owner; the caller then waits for the flag.
  DoneFlag Run(const std::function<platform::Routine(DoneFlag)>& make);
  std::shared_ptr<platform::LoadedModule> LoadModule();
  // A fetch of `url` bounded by the deadline, moving the fill bar from where
  // it stands toward `barEnd` as the bytes arrive; false (with a line) when
  // the deadline has passed and nothing was asked.
  // Returns the request's cancel, run when the routine that waits goes.
  std::optional<std::function<void()>> StartFetch(const std::string& url, float barEnd,
                                                  std::shared_ptr<std::optional<FetchResult>> result, const char* what);
  // A failed download that the deadline ended says so, once per file.
  void NoteAbandoned(const FetchResult& result, const char* what);
  // Opens the stored bundle when this run has not yet judged it.
  platform::Routine JudgeStoredBundle(DoneFlag done);
  void HandOver();
  // The module's controller, else the built-in one; false when there is neither.
  bool AttachController(platform::SceneObject& holder);

  // The loader that owns this flow and runs its routines; the flow lives no
  // longer than the loader (its routines hold it, and die with the loader).
  platform::Component& owner_;
  KorvelLoaderView fields_;
  KorvelLoaderSteps steps_;
  Fetch fetch_;
  platform::ModuleCache& modules_;
  KorvelStatus status_;
  double startedAt_ = 0.0;
  double deadlineSeconds_ = 0.0;
  std::string pathKeyName_;  // the name the path keys were stored under
  StoredVerdict stored_ = StoredVerdict::Unknown;
};

}  // namespace tarvix::delivery
