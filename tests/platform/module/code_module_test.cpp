// Signed code modules: what is refused, what runs, and that what runs is the
// verified copy whatever happens to the file afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../test_engine.h"
#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/module/code_module.h"
#include "platform/module/module_file.h"
#include "platform/module/module_machine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using platform::ModuleCheck;

// module.key holds the secret key as hex text. The tests below sign with it and verify with
// BuildPublicKey(), so a build configured with a public key that is not its other half fails them.
platform::SecretKey DevSecretKey() {
  return *platform::SecretKeyFromHex(*platform::ReadWholeFile(fs::path(TARVIX_DEV_KEY_DIR) / "module.key"));
}

// The string carries the raw bytes of the file, zero bytes included, so its size() is the true
// length of the library.
std::string Library(const char* path) { return *platform::ReadWholeFile(path); }

// The ABI number is handed to SignModule, not patched into a finished file, so a test that passes
// another one meets the ABI refusal and not a signature failure.
std::string Signed(const char* library, std::uint32_t abi = platform::kEngineAbiVersion) {
  return platform::SignModule(Library(library), DevSecretKey(), abi);
}

// Keeps one test's files for as long as the object lives. It must be created inside a running
// test, because current_test_info() is null outside one. The process id and the test name keep
// apart test processes running side by side and tests within one process.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("tarvix-module-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would bring its files into this
    // one. The "missing" case below, for instance, needs its file to be absent.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The library with its ELF header claiming the other processor of the pair
// the game is built for (x86-64 and arm64).
std::string ForOtherProcessor(std::string library) {
  // e_machine is the two bytes at offset 18, low byte first on both processors: 62 for x86-64, 183
  // for arm64. Both numbers fit in one byte, so byte 19 is zero. On an arm64 host the library is
  // marked 62, on any other 183.
  const bool here = platform::ThisMachine() == "aarch64";
  library[18] = static_cast<char>(here ? 62 : 183);
  library[19] = 0;
  return library;
}

// An empty log gives an empty string, so this can be streamed into a failure message even when
// nothing was logged.
std::string LastLine(const platform::Log& log) { return log.History().empty() ? "" : log.History().back().text; }

TEST(CodeModuleTest, BuildKeyIsTheDevelopmentKeyAndVerifiesASignedModule) {
  const auto key = platform::BuildPublicKey();
  ASSERT_TRUE(key.has_value());
  const std::string file = Signed(TARVIX_FIXTURE_MODULE_A);
  const auto verdict = platform::VerifyModule(file, *key, platform::kEngineAbiVersion);
  EXPECT_TRUE(verdict.Ok()) << verdict.message;
  // The payload must come back byte for byte: signing puts a prefix in front and leaves the
  // library itself as it was.
  EXPECT_EQ(platform::ModulePayload(file), Library(TARVIX_FIXTURE_MODULE_A));
}

TEST(CodeModuleTest, EveryFlippedByteOfTheHeaderAndASampleOfThePayloadIsRefused) {
  const auto key = *platform::BuildPublicKey();
  const std::string file = Signed(TARVIX_FIXTURE_MODULE_A);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < platform::kModulePrefixSize; ++i) positions.push_back(i);
  const std::size_t payload = file.size() - platform::kModulePrefixSize;
  // Spreads 256 positions evenly from the first payload byte to the last: k = 0 gives offset 0 and
  // k = 255 gives payload - 1. With a payload of 1021 bytes the step is 4, so the offsets are 0,
  // 4, 8 and on to 1020. Multiplying comes first because k / 255 in whole numbers is 0 until the
  // last k.
  for (std::size_t k = 0; k < 256; ++k) positions.push_back(platform::kModulePrefixSize + k * (payload - 1) / 255);
  for (std::size_t at : positions) {
    // The lowest and the highest bit of the byte, each flipped in a fresh copy, so that one change
    // cannot mask or undo another.
    for (unsigned char bit : {0x01, 0x80}) {
      std::string flipped = file;
      flipped[at] = static_cast<char>(flipped[at] ^ bit);
      EXPECT_FALSE(platform::VerifyModule(flipped, key, platform::kEngineAbiVersion).Ok()) << "byte " << at;
    }
  }
}

TEST(CodeModuleTest, RefusesBadFiles) {
  const auto key = *platform::BuildPublicKey();
  const std::string good = Signed(TARVIX_FIXTURE_MODULE_A);
  const auto otherKey = platform::GenerateKeyPair();
  const std::string library = Library(TARVIX_FIXTURE_MODULE_A);
  struct Case {
    const char* name;
    std::string file;
    ModuleCheck expected;
  };
  // Two cases sit one byte either side of the right size: a byte less is Truncated, a byte more is
  // BadLength. The files with another key or another ABI are properly signed, so they show that a
  // well-formed signature alone is not enough.
  const Case cases[] = {
      {"empty", "", ModuleCheck::Empty},
      {"shorter than the header", good.substr(0, 40), ModuleCheck::Truncated},
      {"payload cut short", good.substr(0, good.size() - 1), ModuleCheck::Truncated},
      {"bytes appended", good + "x", ModuleCheck::BadLength},
      {"a bare library", library, ModuleCheck::BadMagic},
      {"signed with another key", platform::SignModule(library, otherKey.secretKey, platform::kEngineAbiVersion),
       ModuleCheck::OtherKey},
      {"built for another ABI", Signed(TARVIX_FIXTURE_MODULE_A, platform::kEngineAbiVersion + 1), ModuleCheck::OtherAbi},
  };
  for (const Case& c : cases) {
    const auto verdict = platform::VerifyModule(c.file, key, platform::kEngineAbiVersion);
    EXPECT_EQ(verdict.check, c.expected) << c.name << ": " << verdict.message;
    EXPECT_FALSE(verdict.message.empty()) << c.name;
  }
  // The other key's own public key accepts its file: the refusal above is the key, not the file.
  EXPECT_TRUE(platform::VerifyModule(platform::SignModule(library, otherKey.secretKey, platform::kEngineAbiVersion),
                                     otherKey.publicKey, platform::kEngineAbiVersion)
                  .Ok());
  // The same mismatch from the other side: a file signed with the development key is refused under
  // the other public key.
  EXPECT_EQ(platform::VerifyModule(good, otherKey.publicKey, platform::kEngineAbiVersion).check, ModuleCheck::OtherKey);
}

TEST(CodeModuleTest, RefusedFilesAreNotLoadedAndSayWhyInTheLog) {
  TempDir dir;
  platform::ModuleCache cache;
  platform::Log log;
  const std::string good = Signed(TARVIX_FIXTURE_MODULE_A);
  std::string tampered = good;
  // Flipping one bit keeps the length as it was, so the refusal has to come from the signature and
  // not from a length check.
  tampered[tampered.size() / 2] ^= 0x20;
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    const char* says;
  };
  // The last three files carry a valid signature and the expected ABI number, so they are refused
  // for what their payload is. In the "entry reports another ABI" case the signed number is right,
  // and it is the library's own code that reports a different one.
  const Case cases[] = {
      {"missing", "", "no code module file"},
      {"tampered", tampered, "signature does not verify"},
      {"other ABI", Signed(TARVIX_FIXTURE_MODULE_A, platform::kEngineAbiVersion + 7), "built for engine ABI"},
      {"entry reports another ABI", Signed(TARVIX_FIXTURE_MODULE_OTHER_ABI), "reports engine ABI"},
      {"built for another processor",
       platform::SignModule(ForOtherProcessor(Library(TARVIX_FIXTURE_MODULE_A)), DevSecretKey(), platform::kEngineAbiVersion),
       platform::ThisMachine() == "aarch64" ? "built for x86_64, and this game runs on aarch64"
                                            : "built for aarch64, and this game runs on x86_64"},
      {"not a library", platform::SignModule("a text file", DevSecretKey(), platform::kEngineAbiVersion),
       "not a library for any processor"},
  };
  for (const Case& c : cases) {
    // The case name doubles as the file name. The names differ, so the cache shared by the whole
    // loop never meets one path with two contents.
    const fs::path path = dir.path / c.name;
    if (!c.file.empty()) {
      ASSERT_TRUE(platform::WriteFileAtomically(path, c.file));
    }
    EXPECT_EQ(cache.Load(path, log), nullptr) << c.name;
    // The log is shared by the cases as well, so the reason is looked for in the newest entry,
    // where the message of an earlier case cannot satisfy a later one.
    EXPECT_NE(LastLine(log).find(c.says), std::string::npos) << c.name << ": " << LastLine(log);
    EXPECT_EQ(log.History().back().level, platform::LogLevel::Error) << c.name;
  }
}

TEST(CodeModuleTest, WhatRunsIsTheVerifiedCopyEvenWhenTheFileIsSwappedAfterwards) {
  TempDir dir;
  const fs::path path = dir.path / "module";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Signed(TARVIX_FIXTURE_MODULE_A)));
  std::string error;
  // From here on the verified bytes are held by the returned object, and the test no longer needs
  // the file at path to stay as it was.
  auto verified = platform::ReadVerifiedModule(path, *platform::BuildPublicKey(), platform::kEngineAbiVersion, &error);
  ASSERT_TRUE(verified.has_value()) << error;

  // Between the check and the load the file is replaced by another signed
  // module, and then by garbage written in place.
  ASSERT_TRUE(platform::WriteFileAtomically(path, Signed(TARVIX_FIXTURE_MODULE_B)));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a module"; }

  // No path is passed: the load works from the verified object, while the file at path now holds
  // plain text. Build-a is expected from fixture A and Build-b from fixture B, so the two lookups
  // tell which bytes were loaded.
  auto loaded = platform::LoadSealedModule(*verified, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_NE(loaded->FindType("Build-a"), nullptr);
  EXPECT_EQ(loaded->FindType("Build-b"), nullptr);
  // The sealed copy cannot be written through its descriptor either.
  EXPECT_LT(::write(verified->Fd(), "x", 1), 0);
}

TEST(CodeModuleTest, SameBytesGiveTheSameModuleAndTypesReachTheRegistryByName) {
  TempDir dir;
  platform::ModuleCache cache;
  platform::Log log;
  const fs::path first = dir.path / "first";
  const fs::path second = dir.path / "second";
  ASSERT_TRUE(platform::WriteFileAtomically(first, Signed(TARVIX_FIXTURE_MODULE_A)));
  ASSERT_TRUE(platform::WriteFileAtomically(second, Signed(TARVIX_FIXTURE_MODULE_A)));
  auto a = cache.Load(first, log);
  ASSERT_NE(a, nullptr) << LastLine(log);
  // These compare pointers, not contents. Loading the first path again, and then a second path
  // with the same module, must both hand back the module already loaded.
  EXPECT_EQ(cache.Load(first, log), a);
  EXPECT_EQ(cache.Load(second, log), a);

  platform::ComponentRegistry registry;
  // Whole vectors are compared, so the order of the registered names matters as well as the names.
  EXPECT_EQ(platform::RegisterModuleTypes(registry, *a), (std::vector<std::string>{"Marker", "Build-a"}));
  auto made = registry.Create("Marker");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->TypeName(), "Marker");
}

// A component enabled by a module's code starts in the next frame, as one
// enabled by the program's would: the module changes the engine's own record
// of activity, not a copy of its own.
TEST(CodeModuleTest, AComponentEnabledByModuleCodeStarts) {
  TempDir dir;
  platform::ModuleCache cache;
  platform::Log log;
  const fs::path path = dir.path / "module";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Signed(TARVIX_FIXTURE_MODULE_A)));
  auto module = cache.Load(path, log);
  ASSERT_NE(module, nullptr) << LastLine(log);
  // The engine is declared after the cache and the module, so it is destroyed before them, while
  // the module whose code made one of its components is still held.
  test::TestEngine te;
  platform::SceneObject* object = te.GetScene().CreateObject("object");
  auto* probe = object->AddComponent<test::Probe>();
  // Disabling comes before the first Step, so the probe has had no frame in which to start.
  probe->SetEnabled(false);
  te.Step();
  ASSERT_EQ(probe->started, 0) << "set-up: a disabled component waits";
  // Nothing in this test enables the probe again, so if it is enabled after the steps, the
  // module's Marker did it.
  object->AddComponent(module->FindType("Marker")->create());
  // One frame is not enough, since a component enabled in one frame starts in the next. The count
  // must still be 1 after the spare frame, so a second start would show.
  te.Step(3);
  EXPECT_TRUE(probe->Enabled());
  EXPECT_EQ(probe->started, 1);
}

TEST(CodeModuleTest, TheGameModuleSuppliesTheControllerAndTheBoardTypes) {
  TempDir dir;
  platform::ModuleCache cache;
  platform::Log log;
  const fs::path path = dir.path / "TarvixscriptData";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Signed(TARVIX_GAME_MODULE)));
  auto module = cache.Load(path, log);
  ASSERT_NE(module, nullptr) << LastLine(log);
  // Each name is checked from both ends: FindType must know it, and the component the type creates
  // must report the same name.
  for (const char* name : {"Tarvix", "Slot", "BlockUnit", "BlockParent"}) {
    const platform::ComponentType* type = module->FindType(name);
    ASSERT_NE(type, nullptr) << name;
    auto component = type->create();
    EXPECT_EQ(component->TypeName(), name);
  }
  // Scene content sets the controller's fields through the module's own binding.
  EXPECT_NE(module->FindType("Tarvix")->FindField("BlockVariants"), nullptr);
}

}  // namespace
}  // namespace tarvix
