/*
 * Sets up one engine with its services, storage and content, then instantiates the roots of the
 * start scene. The constructor only creates the HTTP client and the engine; Boot does the rest,
 * registering component types before any content is loaded and loading content before the scene
 * looks up its templates by name. It stops at the first failure with a message and does not undo
 * the steps before it. Each call adds another frame poller, so a host is booted once.
 */
#include "app/game_host.h"
#include "platform/core/job_runner.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/content_path.h"
#include "controller/game_components.h"
#include "controller/game_control.h"
#include "delivery/content_deadline.h"
#include "delivery/game_downloader.h"
#include "platform/content/content_loader.h"
#include "platform/content/engine_components.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/preferences.h"
#include "services/services.h"

namespace tarvix::app {
namespace {

// The loader scene: its templates (after the game's content, whose templates
// and pictures they name) and the roots it starts with.
constexpr std::array<std::string_view, 3> kLoaderTemplates = {
    "templates/loading_canvas.json", "templates/event_system.json", "templates/game_downloader.json"};
// These are names of template roots, not files; Boot looks them up among the registered templates.
constexpr std::array<std::string_view, 2> kLoaderScene = {"MainCamera", "GameDownloader"};

}  // namespace

// The match is exact and case-sensitive: "GooglePlay" gives none.
std::optional<StorePlatform> ParseEdition(const std::string& word) {
  if (word == "googleplay") return StorePlatform::GooglePlayStore;
  if (word == "korvel") return StorePlatform::KorvelStore;
  return std::nullopt;
}

GameHost::GameHost(platform::Backend& backend, HostOptions options)
    : options_(std::move(options)),
      http_(std::make_unique<platform::HttpClient>(
          platform::HttpClient::Options{options_.caFile, options_.httpLimits})),
      engine_(backend) {}

// Defined here because the header only forward-declares Preferences, and destroying its unique_ptr
// needs the full type.
GameHost::~GameHost() = default;

bool GameHost::Boot(std::string& error) {
  // Seeding comes before any content or object exists, so whatever they draw from this generator
  // repeats for the same seed.
  if (options_.seed) engine_.GetRandom().Seed(*options_.seed);
  engine_.GetLog().SetEcho(options_.echoLog);
  platform::RegisterEngineComponents(engine_.Registry());
  RegisterGameComponents(engine_.Registry());
  delivery::RegisterDeliveryComponents(engine_.Registry());
  // The service hooks and settings installed in the program, as this engine's
  // own: the controller finds them there, whichever code it runs from.
  services::ProvideServices(engine_);
  engine_.SetHttp(http_.get());
  engine_.AddFramePoller([http = http_.get()] { http->Poll(); });
  http_->SetClock([this] { return engine_.GetTime().realtimeSinceStartup; });
  // On the virtual clock a request's time-outs and the waits around it must
  // mean what they mean in the window: time stays with the wall clock while
  // anything is in flight.
  if (auto* headless = dynamic_cast<platform::HeadlessBackend*>(&engine_.GetBackend())) {
    headless->HoldToWallClockWhile([http = http_.get()] { return http->InFlight() || platform::BackgroundWorkPending(); });
  }

  dataFolder_ = options_.dataDir.empty() ? platform::DefaultDataFolder("tarvix").string() : options_.dataDir;
  if (!platform::EnsureFolder(dataFolder_)) {
    error = dataFolder_ + ": the data folder cannot be created";
    return false;
  }
  engine_.SetDataFolder(dataFolder_);
  preferences_ = std::make_unique<platform::Preferences>(std::filesystem::path(dataFolder_) / "preferences.json");
  engine_.SetPreferences(preferences_.get());
  // Replaces any version the caller gave, and must come before the keeper is built from these
  // settings.
  options_.records.gameVersion = TARVIX_VERSION;
  records_ = std::make_unique<record::RecordKeeper>(engine_, options_.records);

  if (!options_.content) {
    // Stored back into the options because LoadLoaderContent reads from the same source later.
    // This default does not check where the executable lies, unlike ProgramContent.
    options_.content =
        WithBuildGenerated(std::make_shared<platform::FolderContentSource>(options_.assetDir), DefaultContentSearch());
  }
  platform::ContentLoadResult content = platform::LoadContent(engine_, options_.content);
  if (!content.ok) {
    error = content.error;
    return false;
  }
  std::vector<std::string> scene = content.scene;
  if (options_.startLoader) {
    if (!LoadLoaderContent(error)) return false;
    // Replaces the content's own scene list; the templates loaded with that content stay
    // registered for the lookup below.
    scene = {kLoaderScene.begin(), kLoaderScene.end()};
  }
  for (const std::string& name : scene) {
    const platform::SceneObject* original = engine_.Assets().FindTemplate(name);
    if (!original) {
      error = name + ": no such template in the content";
      return false;
    }
    platform::SceneObject* root = engine_.GetScene().Instantiate(*original);
    // The loader reads its settings on its first frame, after this.
    if (auto* loader = root->GetComponent<delivery::GameDownloader>(); loader && !loader->Rejected()) {
      if (!options_.mainUrl.empty()) loader->gameMainAssetUrl = options_.mainUrl;
      if (options_.edition) loader->storePlatform = *options_.edition;
      // Can only switch the refresh on: without the option, the value from the loader's template
      // stands.
      if (options_.forceRefresh) loader->forceLoadNewScriptAssetBundle = true;
      if (options_.contentDeadlineSeconds) {
        loader->Object().AddComponent<delivery::ContentDeadline>()->seconds = *options_.contentDeadlineSeconds;
      }
    }
  }
  return true;
}

// Loads the templates in array order and stops at the first that fails, leaving the earlier ones
// registered.
bool GameHost::LoadLoaderContent(std::string& error) {
  for (std::string_view file : kLoaderTemplates) {
    const std::string path = options_.content->Locate(file);
    const std::optional<std::string> text = options_.content->Read(file, error);
    if (!text) return false;
    platform::SceneObject* root = platform::LoadTemplate(engine_, *text, path, &error);
    if (!root) return false;
    // Registered under the root object's name, whatever the file is called, so renaming a root
    // listed in kLoaderScene breaks its lookup in Boot.
    engine_.Assets().AddTemplate(root->Name(), root);
  }
  return true;
}

// Looked up anew on each call rather than kept, since the controller may appear only some frames
// after Boot.
Tarvix* GameHost::Controller() const { return RunningController(engine_); }

}  // namespace tarvix::app
