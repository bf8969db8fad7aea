/*
 * Composes the storage paths for a game name and puts downloaded bytes at them. Both store
 * functions turn away empty input first and end in the same helper, which makes the folder and
 * then swaps the file in atomically. Only module bytes are verified on the way.
 */
#include "delivery/korvel_cache.h"

#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {
namespace {

StoreOutcome WriteInFolder(std::string_view bytes, const KorvelPaths& paths, const std::string& file, std::string* why) {
  if (!platform::EnsureFolder(paths.folderPath)) {
    if (why) *why = "cannot create folder " + paths.folderPath;
    return StoreOutcome::WriteFailed;
  }
  return platform::WriteFileAtomically(file, bytes, why) ? StoreOutcome::Written : StoreOutcome::WriteFailed;
}

}  // namespace

// With the data folder "/d" and the name "Demo" the bundle goes to
// "/d/DemoData/DemoAssetBundleData" and the module to "/d/DemoData/DemoscriptData".
KorvelPaths ComposeKorvelPaths(const std::string& dataFolder, const std::string& devGameName) {
  KorvelPaths p;
  p.gameFolderName = devGameName + "Data";
  p.folderPath = dataFolder + "/" + p.gameFolderName;
  p.assetBundleFileName = devGameName + "AssetBundleData";
  p.assetBundleFilePath = p.folderPath + "/" + p.assetBundleFileName;
  p.scriptFileName = devGameName + "scriptData";
  p.scriptFilePath = p.folderPath + "/" + p.scriptFileName;
  return p;
}

StoreOutcome StoreModuleBytes(std::string_view bytes, const KorvelPaths& paths, const platform::PublicKey& key,
                              std::uint32_t abi, std::string* why) {
  if (bytes.empty()) return StoreOutcome::NoBytes;
  // Verification comes before the folder is touched, so refused bytes leave no trace on disk.
  const platform::ModuleVerdict verdict = platform::VerifyModule(bytes, key, abi);
  if (!verdict.Ok()) {
    if (why) *why = verdict.message;
    return StoreOutcome::NotVerified;
  }
  return WriteInFolder(bytes, paths, paths.scriptFilePath, why);
}

StoreOutcome StoreBundleBytes(std::string_view bytes, const KorvelPaths& paths, std::string* why) {
  if (bytes.empty()) return StoreOutcome::NoBytes;
  return WriteInFolder(bytes, paths, paths.assetBundleFilePath, why);
}

}  // namespace tarvix::delivery
