// Brings the game up on a backend: the engine, the component types, the
// preference store in the data folder, the built-in content and its start scene.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controller/game_view.h"
#include "controller/game_record/record_keeper.h"
#include "controller/loader_link.h"
#include "platform/backend.h"
#include "platform/content/content_source.h"
#include "platform/engine.h"
#include "platform/net/http_client.h"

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
  // Where content files are read from; none: the folder assetDir over this
  // build's generated art and sound. The program sets the platform's own (on
  // Android, the package's assets).
  std::shared_ptr<const platform::ContentSource> content = {};
  bool echoLog = false;
  // Start with the loader scene (the loader, its loading screen, and the game
  // from its template), as the program does; false starts the game root
  // directly, as the built-in edition with no loader.
  bool startLoader = false;
  // Delivery settings: they override the loader's scene content when given.
  std::string mainUrl = {};                   // --main-url: the main document's address
  std::optional<StorePlatform> edition = {};  // --edition googleplay|korvel
  bool forceRefresh = false;                  // --force-refresh: the loader's forceLoadNewScriptAssetBundle
  std::string caFile = {};                    // --ca-file: an extra certificate authority
  // Replaces the limits of every request (tests and benchmarks).
  std::optional<platform::HttpLimits> httpLimits = {};
  // Replaces the KorvelStore content flow's deadline, in seconds (tests).
  std::optional<double> contentDeadlineSeconds = {};
  // Statistics, replays, the daily game and the hint (the game version is filled in by Boot).
  record::RecordSettings records = {};
};

// "googleplay" or "korvel"; none for any other word.
std::optional<StorePlatform> ParseEdition(const std::string& word);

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
  // The same game, to read: what the dump, the bot and the script player see.
  GameView View() const { return GameView(Controller()); }
  const std::string& DataFolder() const { return dataFolder_; }
  platform::HttpClient& Http() { return *http_; }
  // The records of the games played; nullptr before Boot.
  record::RecordKeeper* Records() const { return records_.get(); }

 private:
  bool LoadLoaderContent(std::string& error);

  HostOptions options_;
  std::unique_ptr<platform::HttpClient> http_;  // outlives the engine: routines cancel into it at teardown
  mutable platform::Engine engine_;  // Controller() looks through its scene
  std::unique_ptr<platform::Preferences> preferences_;
  std::string dataFolder_;
  // Destroyed before the engine: the buttons it listens to never outlive it.
  std::unique_ptr<record::RecordKeeper> records_;
};

}  // namespace tarvix::app
