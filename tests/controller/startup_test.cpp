// Controller start-up with and without a stored main document: when the board is
// built, and the key and file names derived from the game name.
#include <gtest/gtest.h>

#include <filesystem>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

bool Logged(const platform::Engine& engine, std::string_view text, platform::LogLevel level = platform::LogLevel::Info) {
  for (const auto& line : const_cast<platform::Engine&>(engine).GetLog().History()) {
    if (line.text == text && line.level == level) return true;
  }
  return false;
}

struct StartUp {
  test::TempFolder folder;  // its own folder, so that suites run side by side do not meet
  fs::path dir;
  platform::HeadlessBackend backend;
  std::unique_ptr<app::GameHost> host;

  explicit StartUp(const std::string& name, const char* storedMainDocument) {
    dir = folder.Path() / name;
    fs::create_directories(dir);
    if (storedMainDocument) {
      platform::Preferences(dir / "preferences.json").SetString("TarvixmainJsonDataText", storedMainDocument);
    }
    host = std::make_unique<app::GameHost>(backend, app::HostOptions{1, dir.string()});
    std::string error;
    EXPECT_TRUE(host->Boot(error)) << error;
  }
  Tarvix& Game() { return *host->Controller(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) host->GetEngine().RunFrame();
  }
};

TEST(StartUpTest, WithoutMainDocumentTheBoardIsBuiltInTheFirstFrame) {
  StartUp s("plain", nullptr);
  s.Frames(1);
  EXPECT_EQ(s.Game().bindings.gameSlots.size(), 10u);
  EXPECT_EQ(s.Game().bindings.allSlot.size(), 100u);
  EXPECT_TRUE(s.Game().isGooglePlayStoreVersion) << "no loader: the built-in edition";
  EXPECT_FALSE(Logged(s.host->GetEngine(), "korvel Version"));
  // Readiness goes to the loader by a call; with no loader nothing is written.
  EXPECT_FALSE(s.host->Preferences().HasKey("TarvixLoadingBarFillAmount"));
  EXPECT_EQ(s.Game().sounds.sources.size(), 10u);
  // The board is built in build order: column 0 rows 0..9, then column 1.
  EXPECT_EQ(s.Game().bindings.allSlot[9], s.Game().bindings.gameSlots[0].slots[9]);
  EXPECT_EQ(s.Game().bindings.allSlot[10], s.Game().bindings.gameSlots[1].slots[0]);
}

TEST(StartUpTest, WithAStoredMainDocumentValuesGetASecondsHeadStart) {
  StartUp s("document", R"({"mainData": {"devGameName": "Tarvix", "gameTitle": "Tarvix Deluxe"}})");
  s.Frames(1);
  EXPECT_TRUE(Logged(s.host->GetEngine(), "korvel Version"));
  EXPECT_TRUE(s.Game().bindings.gameSlots.empty());
  EXPECT_FALSE(s.Game().session.blocksSpawned);
  s.Frames(60);  // game time 1.0 s
  EXPECT_EQ(s.Game().bindings.gameSlots.size(), 10u);
  EXPECT_TRUE(s.Game().session.blocksSpawned);
}

TEST(StartUpTest, NamesComeFromTheMainDocumentsGameName) {
  struct Case {
    const char* document;
    const char* soundKey;
    const char* versionKey;
    const char* folder;
    bool refused;
    bool parsed = true;
  };
  const Case cases[] = {
      {nullptr, "TarvixSounds", "TarvixGameValuesVersion", "TarvixData", false, false},
      {R"({"mainData": {"devGameName": "Puzzle"}})", "PuzzleSounds", "PuzzleGameValuesVersion", "PuzzleData", false},
      {R"({"mainData": {"gameTitle": "No name"}})", "Sounds", "GameValuesVersion", "Data", false},
      // An empty name is a name: the suffixes alone, not a refusal.
      {R"({"mainData": {"devGameName": ""}})", "Sounds", "GameValuesVersion", "Data", false},
      // A name that would step out of the data folder is refused.
      {R"({"mainData": {"devGameName": "../../etc"}})", "TarvixSounds", "TarvixGameValuesVersion", "TarvixData", true},
      // Texts shorter than 11 characters are ignored; 11 are parsed.
      {R"({"ab": 10})", "TarvixSounds", "TarvixGameValuesVersion", "TarvixData", false, false},
      {R"({"abc": 10})", "Sounds", "GameValuesVersion", "Data", false, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document ? c.document : "no document");
    StartUp s("names" + std::to_string(i++), c.document);
    s.Frames(1);
    EXPECT_EQ(s.Game().SoundStringPrefs(), c.soundKey);
    EXPECT_EQ(s.Game().GameValuesVersionPrefs(), c.versionKey);
    EXPECT_EQ(s.Game().GameFolderName(), c.folder);
    EXPECT_EQ(s.Game().MainJsonData().has_value(), c.parsed);
    EXPECT_EQ(Logged(s.host->GetEngine(), "devGameName from the main document is not a plain name; keeping Tarvix",
                     platform::LogLevel::Error),
              c.refused);
  }
}

}  // namespace
}  // namespace tarvix
