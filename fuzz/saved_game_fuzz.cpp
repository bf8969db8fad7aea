// The saved game file on any bytes: the reader takes it or gives a reason,
// what it takes writes back to the same position, and the game started on the
// file offers it, continues it and plays on from it (more than a second of
// play, then a drop that clears two lines, whose save counts the time played)
// until the player leaves, without a crash or an overflow, whatever the
// counters say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/game_host.h"
#include "controller/saved_game.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/widgets/ui.h"
#include "scratch_folder.h"

namespace {

using namespace tarvix;

bool Same(const SavedGameData& a, const SavedGameData& b) {
  return a.SamePosition(b) && a.playedSeconds == b.playedSeconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder scratch("saved-game");
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string reason;
  const std::optional<SavedGameData> read = ReadSavedGame(text, reason);
  if (!read) {
    if (reason.empty()) std::abort();  // a refusal says why
  } else {
    std::string again;
    const std::optional<SavedGameData> back = ReadSavedGame(WriteSavedGame(*read), again);
    if (!back || !Same(*back, *read)) std::abort();
  }

  const std::filesystem::path& folder = scratch.Emptied();
  std::filesystem::create_directories(folder / "TarvixData");
  std::ofstream(folder / "TarvixData" / "TarvixSavedGame.json", std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  platform::HeadlessBackend backend;
  app::HostOptions options;
  options.seed = 1;
  options.dataDir = folder.string();
  app::GameHost host(backend, options);
  std::string error;
  if (!host.Boot(error)) std::abort();
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) host.GetEngine().RunFrame();
  };
  frames(2);
  Tarvix* game = host.Controller();
  if (!game) std::abort();
  if (platform::Button* play = game->bindings.playButton.Get()) play->Click();  // Continue, when offered
  frames(2);
  if (host.Controller() != game) return 0;
  // More than a second of play, then a drop: its save counts the time played.
  frames(70);
  const int placed = game->session.numberOfBlocksPlaced;
  const int score = game->session.score;
  game->CountPlacedBlock();
  game->ScoreDrop(2);
  if (game->session.numberOfBlocksPlaced < placed || game->session.score < score) std::abort();  // counters only go up
  frames(3);
  // The player leaves: the position is written with its age.
  platform::InputEvent pause;
  pause.type = platform::InputEventType::AppPause;
  backend.Push(pause);
  frames(1);
  return 0;
}
