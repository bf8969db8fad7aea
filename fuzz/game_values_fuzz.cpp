// The game values document on any bytes, read the ways the game reads one at
// start-up: as the cached file beside the content's own document (both
// editions), and as the content's own document (a bundle's). Whatever the
// bytes, nothing crashes and the stored version never goes down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "controller/tarvix.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"
#include "scratch_folder.h"

namespace {

using namespace tarvix;

constexpr int kStoredVersion = 3;
const platform::TextAsset kBuiltIn{"TarvixGameValues.json",
                                   R"({"Info": {"Version": 1, "Type": "Default"}, "Default": {"ScoreValues": 10}})"};

// One start of the controller's values step on `content`, with `cached` (if
// any) as the cached file; `stored` (the built-in edition's step or the
// KorvelStore one) picks the reader.
void Start(const std::filesystem::path& folder, const platform::TextAsset& content, const std::string* cached,
           bool stored) {
  platform::Preferences prefs(folder / "preferences.json");
  prefs.SetInt("GameValuesVersion", kStoredVersion);
  if (cached) {
    std::filesystem::create_directories(folder / "Data");
    std::ofstream(folder / "Data" / "GameValues.json", std::ios::binary) << *cached;
  }
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  engine.SetPreferences(&prefs);
  engine.SetDataFolder(folder.string());
  // Never started: only the values step runs, under the names formed with no
  // game name (the suffixes alone), as a document naming none leaves them.
  auto* game = engine.GetScene().CreateObject("Game")->AddComponent<Tarvix>();
  game->localJsonGameValuesText = &content;
  game->SetStringsFromMainJsonAndLoadPrefs();
  if (stored) {
    game->LoadStoredGameValues();
  } else {
    game->LoadLocalGameValues();
  }
  if (prefs.GetInt("GameValuesVersion") < kStoredVersion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder scratch("game-values");
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool stored : {false, true}) Start(scratch.Emptied(), kBuiltIn, &text, stored);
  const platform::TextAsset content{"TarvixGameValues.json", text};
  for (bool stored : {false, true}) Start(scratch.Emptied(), content, nullptr, stored);
  return 0;
}
