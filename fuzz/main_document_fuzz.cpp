// The main document on any bytes, as the loader receives them and as the game
// reads the cached text at its next start. The loader takes a JSON object with
// a mainData object or keeps to what is stored, caches only what it took, and
// takes a game name only when it is plain; the game, started offline on the
// cached text, reads every setting it takes from it without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/game_host.h"
#include "delivery/game_downloader.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"
#include "platform/storage/safe_name.h"
#include "scratch_folder.h"

namespace {

using namespace tarvix;

// The loader's document stage, reached as the loader's own flows reach it.
struct DocumentStage : delivery::GameDownloader {
  using GameDownloader::EndDocumentStage;
};

// The loader's side: true when it took the document.
bool LoaderTakes(const std::filesystem::path& folder, std::string_view text) {
  platform::Preferences prefs(folder / "preferences.json");
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  engine.SetPreferences(&prefs);
  engine.SetDataFolder(folder.string());
  auto* loader = engine.GetScene().CreateObject("GameDownloader")->AddComponent<DocumentStage>();
  loader->devGameName = "Tarvix";

  platform::HttpResponse response;
  response.status = 200;
  response.body.assign(text.begin(), text.end());
  loader->EndDocumentStage("http://127.0.0.1:1/main.json", response);

  const bool taken = loader->mainJsonData.has_value();
  if (taken == loader->loadGameFromLocalStoredAssetBundle) std::abort();  // exactly one way on
  if (!taken) {
    if (prefs.HasKey("TarvixmainJsonDataText") || loader->devGameName != "Tarvix") std::abort();
    return false;
  }
  if (!(*loader->mainJsonData)["mainData"].IsObject()) std::abort();
  if (prefs.GetString("TarvixmainJsonDataText") != text) std::abort();  // cached as it came
  if (!loader->devGameName.empty() && !platform::IsSafeName(loader->devGameName)) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder scratch("main-document");
  const std::filesystem::path& folder = scratch.Emptied();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!LoaderTakes(folder, text)) return 0;

  // The next start, offline: the built-in edition reads the cached text.
  platform::HeadlessBackend backend;
  app::HostOptions options;
  options.seed = 1;
  options.dataDir = folder.string();
  app::GameHost host(backend, options);
  std::string error;
  if (!host.Boot(error)) std::abort();
  // Nothing the document names is asked for: the game values address, say, is anyone's.
  host.GetEngine().SetHttp(nullptr);
  for (int frame = 0; frame < 3; ++frame) host.GetEngine().RunFrame();
  if (!host.Controller()) std::abort();
  return 0;
}
