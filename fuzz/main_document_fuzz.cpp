// The main document on any bytes, as the loader receives them, as the
// KorvelStore flow acts on them and as the game reads the cached text at its
// next start. The loader takes a JSON object with a mainData object or keeps
// to what is stored, caches only what it took, and takes a game name only when
// it is plain; the flow reads the addresses and versions of the bundle and
// the module, asks for them (a fetch that reaches no network and always
// fails), records no version for files it did not store, and ends; the game,
// started offline on the cached text, reads every setting it takes from it
// without a crash.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "app/game_host.h"
#include "delivery/game_downloader.h"
#include "delivery/korvel_flow.h"
#include "platform/module/code_module.h"
#include "platform/core/job_runner.h"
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

// The loader's side: true when it took the document, with the game name it took.
bool LoaderTakes(const std::filesystem::path& folder, std::string_view text, std::string& name) {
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
  name = loader->devGameName;
  return true;
}

// The loader's two steps that the flow runs, reduced to what the flow needs:
// the document arrives as the loader took it, and the finishing step ends.
platform::Task<bool> Received(delivery::LoaderState* state, platform::Json document, std::string name) {
  state->mainJsonData = std::move(document);
  state->devGameName = std::move(name);
  co_return true;
}

platform::Task<> Finished() { co_return; }

platform::Routine RunFlow(delivery::KorvelFlow& flow, bool* done) {
  platform::Task<> flowing = flow.LoadAssetBundleAndDLL("http://127.0.0.1:1/main.json");
  co_await flowing;
  *done = true;
}

struct FlowOwner : platform::ComponentOf<FlowOwner> {
  static constexpr std::string_view kTypeName = "FuzzFlowOwner";
};

// The KorvelStore flow on a document the loader took, under the name it took.
void KorvelFlowOn(const std::filesystem::path& folder, const platform::Json& document, const std::string& name) {
  platform::Preferences prefs(folder / "preferences.json");
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  engine.SetPreferences(&prefs);
  engine.SetDataFolder(folder.string());
  delivery::LoaderState state;
  state.devGameName = "Tarvix";
  delivery::KorvelLoaderSteps steps;
  steps.documentStage = [&state, &document, &name](std::string) { return Received(&state, document, name); };
  steps.finishingStep = [] { return Finished(); };
  float bar = 0.0f;
  steps.setProgressTarget = [&bar](float value) { bar = value; };
  steps.progressTarget = [&bar] { return bar; };
  steps.hasLocalGame = [] { return true; };
  // Every address a document names is anyone's: the engine runs no HTTP
  // client, so nothing is ever sent.
  platform::ModuleCache modules;
  auto* owner = engine.GetScene().CreateObject("GameDownloader")->AddComponent<FlowOwner>();
  auto flow = std::make_shared<delivery::KorvelFlow>(*owner, state, /*korvelEdition=*/true, steps, modules);
  bool done = false;
  owner->StartRoutine(RunFlow(*flow, &done));
  // The flow checks stored files on a worker thread: frames wait for it on the wall clock.
  for (int frame = 0; frame < 2000 && !done; ++frame) {
    engine.RunFrame();
    if (platform::BackgroundWorkPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!done) std::abort();  // the flow ends on its own
  // Nothing was stored, so no version is recorded, whatever the document says.
  for (const char* key : {"assetBundleVersion", "scriptDLLVersion"}) {
    if (prefs.GetInt(state.devGameName + key) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder scratch("main-document");
  const std::filesystem::path& folder = scratch.Emptied();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string name;
  if (!LoaderTakes(folder, text, name)) return 0;
  if (const std::optional<platform::Json> document = platform::Json::Parse(text)) {
    KorvelFlowOn(folder, *document, name);
  }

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
