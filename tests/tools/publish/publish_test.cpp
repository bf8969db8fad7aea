// tarvix-publish as a publisher runs it: the program itself, real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "../../program_run.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/module/code_module.h"
#include "platform/module/release_digest.h"
#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

using PublishRun = test::ProgramRun;

// Standard error is folded into the output, so the tests below can search one string for both
// progress lines and complaints. The arguments join the command line unquoted, so each caller
// supplies the spaces between them and the paths used must hold none.
PublishRun Publish(const std::string& args) {
  return test::RunCommand(std::string(TARVIX_PUBLISH_BINARY) + " " + args + " 2>&1");
}

// Gives each test its own folder. The process id keeps apart test programs running side by side,
// and the test's name keeps apart the tests within one process.
struct PublishTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("tarvix-publish-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // Clears what an interrupted run with the same process id may have left behind; removing a
    // folder that does not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string At(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(PublishTest, KeygenSignVerifyRoundTrip) {
  PublishRun keygen = Publish("keygen " + At("keys"));
  // Fatal on purpose: the steps below need the key files this run writes.
  ASSERT_EQ(keygen.status, 0) << keygen.output;
  EXPECT_NE(keygen.output.find("wrote " + At("keys/module.key")), std::string::npos) << keygen.output;
  struct stat info {};
  ASSERT_EQ(::stat(At("keys/module.key").c_str(), &info), 0);
  // st_mode also carries the file type, so the mask keeps the permission bits alone. 0600 lets the
  // owner read and write and gives group and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second keygen into the same folder must not destroy the first key.
  EXPECT_EQ(Publish("keygen " + At("keys")).status, 2);

  PublishRun sign = Publish("sign --key " + At("keys/module.key") + " " + TARVIX_FIXTURE_MODULE_A + " " + At("m.tvxm"));
  ASSERT_EQ(sign.status, 0) << sign.output;
  EXPECT_NE(sign.output.find("wrote " + At("m.tvxm")), std::string::npos);
  PublishRun good = Publish("verify --pub " + At("keys/module.pub") + " " + At("m.tvxm"));
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("signature good"), std::string::npos);
  // The build trusts its own key, not this one.
  PublishRun other = Publish("verify --pub " + std::string(TARVIX_DEV_KEY_DIR) + "/module.pub " + At("m.tvxm"));
  // The file is the one that verified a moment ago, so the public key is the only thing that
  // differs. The message is checked too, as status 2 also stands for other failures.
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.output.find("another key"), std::string::npos) << other.output;
}

TEST_F(PublishTest, BadInputExitsTwoWithAMessage) {
  // These files exist and can be read, so the cases that use them fail over their content and not
  // over a missing file.
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "not-a-key", "hello\n"));
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "not-a-library", "hello\n"));
  fs::create_directories(dir / "empty-content");
  // A complete set of release options, so that in a case built on it the one option added after it
  // is what gets refused. The spaces at both ends let it sit between other words.
  const std::string release = " --base-url http://127.0.0.1:1/ --bundle-version 1 --module-version 1 ";
  // `says` is a fragment the output must contain; `name` appears only in the failure text.
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"no subcommand", "", "subcommand"},
      {"pack a missing folder", "pack " + At("nowhere") + " " + At("out.zip"), "not a folder"},
      {"pack a folder without manifest", "pack " + At("empty-content") + " " + At("out.zip"), "no manifest.json"},
      {"sign with a file that is no key", "sign --key " + At("not-a-key") + " " + TARVIX_FIXTURE_MODULE_A + " " + At("o"),
       "not a secret key"},
      {"sign something that is no library", "sign " + At("not-a-library") + " " + At("o"), "not a shared library"},
      {"verify a file that is no module", "verify --pub " + std::string(TARVIX_DEV_KEY_DIR) + "/module.pub " + At("not-a-key"),
       "code module file"},
      {"release to a bad address", "release --base-url ftp://x --bundle-version 1 --module-version 1 " + At("r"), "http"},
      {"release content without the game", "release" + release + "--content " + At("empty-content") + " " + At("r"),
       "no manifest.json"},
      {"release with a path as game name", "release" + release + "--game-name ../x " + At("r"), "not a plain name"},
      {"release with a version that is no number", "release --base-url http://x --bundle-version two --module-version 1 " + At("r"),
       "bundle-version"},
  };
  for (const Case& c : cases) {
    const PublishRun run = Publish(c.args);
    // Non-fatal checks, so one failing case does not hide the ones after it.
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
  }
  // Two pack cases name this file as their output; a refused pack must not leave one behind.
  EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

TEST_F(PublishTest, ReleaseFolderHoldsEverythingAPlayerDownloads) {
  // The two versions differ so that swapping them would show in main.json. No key, content folder
  // or game name is given, so this run covers the defaults.
  PublishRun run = Publish("release --base-url http://127.0.0.1:8000/game/ --bundle-version 4 --module-version 7 " + At("rel"));
  ASSERT_EQ(run.status, 0) << run.output;
  // This loop looks at the announcements in the output, not at the folder; some of the files are
  // opened further down.
  for (const char* file : {"main.json", "TarvixGameValues.json", "TarvixAssetBundle.zip", "TarvixAssetBundle.zip.record",
                           "TarvixModule.tvxm", "TarvixModule.tvxm.record"}) {
    EXPECT_NE(run.output.find("wrote " + At(std::string("rel/") + file)), std::string::npos) << file << "\n" << run.output;
  }
  const auto main = nlohmann::json::parse(*platform::ReadWholeFile(dir / "rel/main.json"));
  const auto& data = main.at("mainData");
  EXPECT_EQ(data.at("devGameName"), "Tarvix");
  // The base address ends in a slash and the file name follows it directly: ".../game/" and
  // "TarvixAssetBundle.zip" must join with a single slash.
  EXPECT_EQ(data.at("assetbundleUrl"), "http://127.0.0.1:8000/game/TarvixAssetBundle.zip");
  EXPECT_EQ(data.at("assetbundleversion"), 4);
  EXPECT_EQ(data.at("scriptDLLUrl"), "http://127.0.0.1:8000/game/TarvixModule.tvxm");
  EXPECT_EQ(data.at("scriptDLLVersion"), 7);
  EXPECT_EQ(data.at("gameValuesUrl"), "http://127.0.0.1:8000/game/TarvixGameValues.json");

  auto bundle = platform::AssetBundle::OpenFile(dir / "rel/TarvixAssetBundle.zip");
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->Contains("TarvixGame", platform::AssetKind::Template));
  // Checks that the text is well-formed JSON, not which values it holds.
  EXPECT_TRUE(nlohmann::json::accept(*platform::ReadWholeFile(dir / "rel/TarvixGameValues.json")));

  // Signed with the build's development key by default, so this build loads it.
  std::string error;
  EXPECT_TRUE(platform::ReadVerifiedModule(dir / "rel/TarvixModule.tvxm", *platform::BuildPublicKey(),
                                           platform::kEngineAbiVersion, &error))
      << error;
}

// Works out size and digest from the file's own bytes, so the test does not take the program's
// word for them. The wording has to match the program's line exactly, since it is searched for as
// one string.
std::string FiguresOf(const fs::path& file) {
  const std::string bytes = *platform::ReadWholeFile(file);
  platform::ReleaseDigest digest;
  digest.Update(bytes);
  return std::to_string(bytes.size()) + " bytes, sha256 " + platform::Sha256Hex(digest.Digest());
}

// Replaces the first occurrence only. The fatal checks leave this helper but not the test that
// called it.
void ReplaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = *platform::ReadWholeFile(file);
  const std::size_t at = text.find(from);
  // Without this, a change in how main.json is spaced would leave the file as it was, and the case
  // would no longer test what its name says.
  ASSERT_NE(at, std::string::npos) << from;
  ASSERT_TRUE(platform::WriteFileAtomically(file, text.replace(at, from.size(), to)));
}

TEST_F(PublishTest, VerifyChecksAWholeReleaseFolderAsAPlayerWouldTakeIt) {
  const std::string base = " --base-url http://127.0.0.1:8000/ ";
  // Three releases feed the cases: "rel" is the one under test, "old" has lower versions, and
  // "other" has the same versions as "rel" but another signing key.
  ASSERT_EQ(Publish("release" + base + "--bundle-version 4 --module-version 7 " + At("rel")).status, 0);
  ASSERT_EQ(Publish("release" + base + "--bundle-version 1 --module-version 1 " + At("old")).status, 0);
  ASSERT_EQ(Publish("keygen " + At("other-keys")).status, 0);
  ASSERT_EQ(Publish("release" + base + "--key " + At("other-keys/module.key") +
                    " --bundle-version 4 --module-version 7 " + At("other"))
                .status,
            0);
  const std::string pub = " --pub " + std::string(TARVIX_DEV_KEY_DIR) + "/module.pub ";

  // The unspoilt folder has to pass first; otherwise the refusals below would prove nothing about
  // the damage done.
  const PublishRun good = Publish("verify" + pub + At("rel"));
  ASSERT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("TarvixAssetBundle.zip: bundle version 4, " + FiguresOf(dir / "rel/TarvixAssetBundle.zip")),
            std::string::npos)
      << good.output;
  EXPECT_NE(good.output.find("TarvixModule.tvxm: module version 7, " + FiguresOf(dir / "rel/TarvixModule.tvxm")),
            std::string::npos)
      << good.output;
  // The same build's files under other numbers: only the records tell releases apart.
  EXPECT_NE(*platform::ReadWholeFile(dir / "old/TarvixModule.tvxm.record"),
            *platform::ReadWholeFile(dir / "rel/TarvixModule.tvxm.record"));

  // Bare file names, so each case can join them to whichever release folder it reads or spoils.
  const fs::path module = "TarvixModule.tvxm", moduleRecord = "TarvixModule.tvxm.record";
  const fs::path bundle = "TarvixAssetBundle.zip", bundleRecord = "TarvixAssetBundle.zip.record";
  struct Case {
    const char* name;
    std::function<void(const fs::path& release)> spoil;
    const char* says;
  };
  // Each case does one kind of damage and names the complaint it must cause. With the older
  // record, for example, main.json still says module version 7 while the record was made for
  // version 1.
  const Case cases[] = {
      {"a byte of the bundle changed",
       [&](const fs::path& r) {
         std::string bytes = *platform::ReadWholeFile(r / bundle);
         // Flips one bit in the middle byte. The size stays the same, so the digest has to catch
         // it; the shortened module below changes the size as well.
         bytes[bytes.size() / 2] ^= 0x20;
         ASSERT_TRUE(platform::WriteFileAtomically(r / bundle, bytes));
       },
       "its record says"},
      {"the module cut short",
       [&](const fs::path& r) { fs::resize_file(r / module, fs::file_size(r / module) - 1); }, "its record says"},
      {"an older release's record",
       [&](const fs::path& r) { fs::copy_file(dir / "old" / moduleRecord, r / moduleRecord, fs::copy_options::overwrite_existing); },
       "announces version 7"},
      {"a record signed with another key",
       [&](const fs::path& r) { fs::copy_file(dir / "other" / bundleRecord, r / bundleRecord, fs::copy_options::overwrite_existing); },
       "another key"},
      {"the bundle's record beside the module",
       [&](const fs::path& r) { fs::copy_file(r / bundleRecord, r / moduleRecord, fs::copy_options::overwrite_existing); },
       "another kind"},
      {"no record", [&](const fs::path& r) { fs::remove(r / bundleRecord); }, "cannot read"},
      {"a version that is no plain number",
       [&](const fs::path& r) { ReplaceInFile(r / "main.json", "\"scriptDLLVersion\": 7", "\"scriptDLLVersion\": \"1e300\""); },
       "is not a plain version"},
      {"a document announcing another version",
       [&](const fs::path& r) { ReplaceInFile(r / "main.json", "\"assetbundleversion\": 4", "\"assetbundleversion\": 5"); },
       "announces version 5"},
  };
  for (const Case& c : cases) {
    const fs::path spoilt = dir / "spoilt";
    // Every case starts from a fresh copy, so damage does not add up. The removal is also needed
    // because fs::copy, without options, fails on files that already exist.
    fs::remove_all(spoilt);
    fs::copy(dir / "rel", spoilt);
    c.spoil(spoilt);
    const PublishRun run = Publish("verify" + pub + spoilt.string());
    EXPECT_EQ(run.status, 2) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
    // The right complaint is not enough: a spoilt folder must not also be reported as verified
    // somewhere in the output.
    EXPECT_EQ(run.output.find("release verified"), std::string::npos) << c.name << ": " << run.output;
  }
}

}  // namespace
}  // namespace tarvix
