// Brings the game up on a backend: the engine, the component types, the
// preference store in the data folder, the built-in content and its start scene.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/engine.h"

namespace tarvix {
class Tarvix;
}
namespace tarvix::platform {
class Preferences;
}

namespace tarvix::app {

struct HostOptions {
  std::optional<std::uint64_t> seed;  // none: seeded by the operating system
  std::string dataDir;                // empty: the per-user data folder
  std::string assetDir = TARVIX_ASSET_DIR;
  bool echoLog = false;
};

class GameHost {
 public:
  GameHost(platform::Backend& backend, HostOptions options);
  ~GameHost();

  // Loads everything and instantiates the start scene; false with a message on failure.
  bool Boot(std::string& error);

  platform::Engine& GetEngine() { return engine_; }
  platform::Preferences& Preferences() { return *preferences_; }
  // The running game controller, or nullptr before it exists.
  Tarvix* Controller() const;
  const std::string& DataFolder() const { return dataFolder_; }

 private:
  HostOptions options_;
  platform::Engine engine_;
  std::unique_ptr<platform::Preferences> preferences_;
  std::string dataFolder_;
};

}  // namespace tarvix::app
