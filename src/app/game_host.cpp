#include "app/game_host.h"

#include <filesystem>

#include "controller/tarvix.h"
#include "platform/content/content_loader.h"
#include "platform/content/engine_components.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/preferences.h"

namespace tarvix::app {

GameHost::GameHost(platform::Backend& backend, HostOptions options) : options_(std::move(options)), engine_(backend) {}

GameHost::~GameHost() = default;

bool GameHost::Boot(std::string& error) {
  if (options_.seed) engine_.GetRandom().Seed(*options_.seed);
  engine_.GetLog().SetEcho(options_.echoLog);
  platform::RegisterEngineComponents(engine_.Registry());
  RegisterGameComponents(engine_.Registry());

  dataFolder_ = options_.dataDir.empty() ? platform::DefaultDataFolder("tarvix").string() : options_.dataDir;
  if (!platform::EnsureFolder(dataFolder_)) {
    error = dataFolder_ + ": the data folder cannot be created";
    return false;
  }
  engine_.SetDataFolder(dataFolder_);
  preferences_ = std::make_unique<platform::Preferences>(std::filesystem::path(dataFolder_) / "preferences.json");
  engine_.SetPreferences(preferences_.get());

  platform::ContentLoadResult content = platform::LoadContentFolder(engine_, options_.assetDir);
  if (!content.ok) {
    error = content.error;
    return false;
  }
  for (const std::string& name : content.scene) {
    engine_.GetScene().Instantiate(*engine_.Assets().FindTemplate(name));
  }
  return true;
}

Tarvix* GameHost::Controller() const { return Tarvix::instance.Get(); }

}  // namespace tarvix::app
