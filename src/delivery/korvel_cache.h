// The stored asset bundle and code module of the KorvelStore edition: where
// they live in the data folder and how downloaded bytes replace them. A file
// is replaced only by bytes that are known good, and always atomically, so a
// failed or cut download never costs the player a working game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/module/module_abi.h"
#include "platform/module/module_file.h"

namespace tarvix::delivery {

// Folder and file names, all formed from the game's name {N}:
// P/{N}Data/{N}AssetBundleData and P/{N}Data/{N}scriptData.
struct KorvelPaths {
  std::string gameFolderName;
  std::string folderPath;
  std::string assetBundleFileName;
  std::string assetBundleFilePath;
  std::string scriptFileName;
  std::string scriptFilePath;
};

KorvelPaths ComposeKorvelPaths(const std::string& dataFolder, const std::string& devGameName);

enum class StoreOutcome {
  NoBytes,      // nothing arrived: nothing written
  NotVerified,  // module bytes that fail verification: nothing written
  Written,
  WriteFailed,  // the folder or the file could not be written: the old file stays
};

// Downloaded module bytes reach the disk only after they verify against the
// key, and then atomically (temporary file, flush, rename).
StoreOutcome StoreModuleBytes(std::string_view bytes, const KorvelPaths& paths, const platform::PublicKey& key,
                              std::uint32_t abi, std::string* why);

// Bundle bytes (already opened and found to hold the game asset) replace the
// stored bundle atomically.
StoreOutcome StoreBundleBytes(std::string_view bytes, const KorvelPaths& paths, std::string* why);

}  // namespace tarvix::delivery
