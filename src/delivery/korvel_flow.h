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
  bool bundleOpen = false;
  std::size_t bundleEntries = 0;
  bool bundleHasGameAsset = false;
};

// One GET: the error text (empty on success) and the body.
struct FetchResult {
  std::string error;
  std::vector<std::uint8_t> body;
  std::string_view View() const { return {reinterpret_cast<const char*>(body.data()), body.size()}; }
};
using Fetch = std::function<void(const std::string& url, std::function<void(FetchResult)> done)>;

// GETs through the engine's HTTP client with limits fit for a download of
// `maxBytes` (a bundle or a module, far bigger than a document).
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

 private:
  platform::Engine& GetEngine() const;
  std::string Key(const char* suffix) const { return fields_.devGameName + suffix; }
  void Debug(const std::string& line) const;
  void NoteBundle(const platform::AssetBundle* bundle);
  // Starts the routine on the owner; the caller then waits for the flag.
  DoneFlag Run(const std::function<platform::Routine(DoneFlag)>& make);
  std::shared_ptr<platform::LoadedModule> LoadModule();
  void HandOver();

  // The loader that owns this flow and runs its routines; the flow lives no
  // longer than the loader (its routines hold it, and die with the loader).
  platform::Component& owner_;
  KorvelLoaderView fields_;
  KorvelLoaderSteps steps_;
  Fetch fetch_;
  platform::ModuleCache& modules_;
  KorvelStatus status_;
};

}  // namespace tarvix::delivery
