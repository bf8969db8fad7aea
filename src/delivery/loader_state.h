// What the loader knows while it brings the game up: the configured game, the
// main document, the stored and announced files and what was opened of them.
// The loader holds it as its own fields and the full flow (korvel_flow.h)
// reads and writes the same value; a host without a loader (tests, benchmarks,
// fuzzing) holds one by itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "delivery/korvel_cache.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/json/json.h"
#include "platform/module/code_module.h"

namespace tarvix::delivery {

struct LoaderState {
  // The first four also come from scene content.
  std::string devGameName;  // the configured name, then the main document's
  bool showDebug = true;
  bool forceLoadNewScriptAssetBundle = false;
  bool useLocalGamePrefab = false;

  std::optional<platform::Json> mainJsonData;
  bool loadGameFromLocalStoredAssetBundle = false;
  std::shared_ptr<platform::AssetBundle> assetBundle;
  std::string assetBundleURL;
  int newAssetBundleVersion = 0;
  std::string scriptURL;
  int newScriptDLLVersion = 0;
  std::string folderPath;
  std::string gameFolderName;
  std::string assetBundleFileName;
  std::string scriptFileName;
  std::string assetBundleFilePath;
  std::string scriptFilePath;
  std::shared_ptr<platform::LoadedModule> assembly;

  KorvelPaths Paths() const {
    return {.gameFolderName = gameFolderName,
            .folderPath = folderPath,
            .assetBundleFileName = assetBundleFileName,
            .assetBundleFilePath = assetBundleFilePath,
            .scriptFileName = scriptFileName,
            .scriptFilePath = scriptFilePath};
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

}  // namespace tarvix::delivery
