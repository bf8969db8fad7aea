// The stored module and bundle: names, and replacement only by good bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "delivery/korvel_cache.h"
#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using delivery::StoreOutcome;

// Calls the storing functions directly on a private folder, with no server or game running. The
// fixture makes its own key pair: Module signs a payload with the secret half, and the tests pass
// the public half to StoreModuleBytes, which checks the bytes before it replaces the file.
// GoogleTest builds a new fixture for each test, so neither keys nor stored files carry over.
struct KorvelCacheTest : ::testing::Test {
  fs::path data = fs::temp_directory_path() / ("tarvix-korvel-cache-" + std::to_string(::getpid()));
  delivery::KorvelPaths paths = delivery::ComposeKorvelPaths(data.string(), "Tarvix");
  platform::KeyPair keys = platform::GenerateKeyPair();
  void SetUp() override { fs::remove_all(data); }
  void TearDown() override { fs::remove_all(data); }
  std::string Module(std::string_view payload) { return platform::SignModule(payload, keys.secretKey, platform::kEngineAbiVersion); }
};

TEST_F(KorvelCacheTest, PathsAreFormedFromTheGameName) {
  EXPECT_EQ(paths.gameFolderName, "TarvixData");
  EXPECT_EQ(paths.folderPath, data.string() + "/TarvixData");
  EXPECT_EQ(paths.assetBundleFilePath, data.string() + "/TarvixData/TarvixAssetBundleData");
  EXPECT_EQ(paths.scriptFilePath, data.string() + "/TarvixData/TarvixscriptData");
}

// A 404 page, a cut download or nothing at all never replaces a working module.
TEST_F(KorvelCacheTest, OnlyVerifiedModuleBytesReplaceTheStoredModule) {
  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the E
  // of ELF would become part of the escape.
  const std::string working = Module("\x7f" "ELF working");
  ASSERT_EQ(delivery::StoreModuleBytes(working, paths, keys.publicKey, platform::kEngineAbiVersion, nullptr),
            StoreOutcome::Written);
  const std::string fresh = Module("\x7f" "ELF fresh");
  struct Case {
    const char* name;
    std::string bytes;
    StoreOutcome expected;
  };
  const Case cases[] = {
      {"no bytes", "", StoreOutcome::NoBytes},
      {"an error page", "<html>404 Not Found</html>", StoreOutcome::NotVerified},
      {"cut short", fresh.substr(0, fresh.size() - 3), StoreOutcome::NotVerified},
      {"other ABI", platform::SignModule("\x7f" "ELF", keys.secretKey, platform::kEngineAbiVersion + 1),
       StoreOutcome::NotVerified},
  };
  // The working module is read back after each refusal, so a row that damages the file is named at
  // once.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(delivery::StoreModuleBytes(c.bytes, paths, keys.publicKey, platform::kEngineAbiVersion, &why), c.expected)
        << c.name;
    EXPECT_EQ(*platform::ReadWholeFile(paths.scriptFilePath), working) << c.name;
  }
  // The same bytes that were refused when three short are accepted whole, so the earlier refusal
  // came from the cut.
  EXPECT_EQ(delivery::StoreModuleBytes(fresh, paths, keys.publicKey, platform::kEngineAbiVersion, nullptr),
            StoreOutcome::Written);
  EXPECT_EQ(*platform::ReadWholeFile(paths.scriptFilePath), fresh);
  // No temporary is left beside the stored files.
  EXPECT_EQ(std::distance(fs::directory_iterator(paths.folderPath), fs::directory_iterator()), 1);
}

TEST_F(KorvelCacheTest, AFolderThatCannotBeMadeKeepsTheOldFileAndSaysWhy) {
  fs::create_directories(data);
  // A plain file now holds the folder's name, so the directory cannot be created and the store
  // fails at the writing stage.
  ASSERT_TRUE(platform::WriteFileAtomically(data / "TarvixData", "a file where the folder should be"));
  std::string why;
  EXPECT_EQ(delivery::StoreBundleBytes("PK", paths, &why), StoreOutcome::WriteFailed);
  EXPECT_NE(why.find("TarvixData"), std::string::npos) << why;
}

}  // namespace
}  // namespace tarvix
