// The KorvelStore edition's full content flow: the main document, then the
// asset bundle and the code module, each kept in the data folder with the
// signed release record it was taken under and downloaded again only when the
// main document announces a newer version (or the stored file cannot be
// used), then the hand-over to the game controller taken from the verified
// module. Nothing from the network is stored or run unless the publisher's
// key signed a record of it, for this game and kind, no older than what is
// stored and under the version the document announces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/korvel_cache.h"
#include "delivery/loader_state.h"
#include "delivery/stored_release.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/core/routine.h"
#include "platform/core/routine_task.h"
#include "platform/json/json.h"
#include "platform/module/code_module.h"
#include "platform/net/http_client.h"

namespace tarvix::platform {
class Component;
class Engine;
class HttpClient;
}  // namespace tarvix::platform

namespace tarvix::delivery {

// What the state dump shows of the module and the bundle.
struct KorvelStatus {
  bool moduleLoaded = false;
  std::string modulePath;
  bool moduleVerified = false;
  std::string controllerSource;  // "module" or "built-in"; empty before the hand-over
  std::optional<int> moduleVersion;  // the stored version of the module the game runs
  bool bundleOpen = false;
  std::size_t bundleEntries = 0;
  bool bundleHasGameAsset = false;
  std::string content;               // "bundle" or "built-in": what the game was started on
  std::optional<int> bundleVersion;  // the stored version of the bundle the game runs on
  bool deadlinePassed = false;       // downloads were abandoned for this run
};

// Limits of a bundle or module download: allowed to be slow but steady, and
// no longer than the size its record gives. The flow's deadline
// (content_deadline.h) bounds it in practice.
platform::HttpLimits DownloadLimits(std::size_t maxBytes);

// The loader's own steps that the full flow awaits at its places.
struct KorvelLoaderSteps {
  // The document stage from its step 2 on; true when a new document arrived.
  std::function<platform::Task<bool>(std::string url)> documentStage;
  // The finishing step, with its 1-second wait before the local game template.
  std::function<platform::Task<>()> finishingStep;
  std::function<void(float)> setProgressTarget;
  std::function<float()> progressTarget;
  // Whether the loader holds a local game template, the game the flow falls
  // back to when no usable bundle is at hand.
  std::function<bool()> hasLocalGame;
};

class KorvelFlow {
 public:
  // The flow reads and writes `state`, which outlives it (the loader's own
  // fields, or a host's value). `korvelEdition` is false when the other
  // edition started the flow through DownloadMainJsonData: the bundle only,
  // no module and no hand-over. Requests go through the engine's HTTP client
  // (an error when the host runs none).
  KorvelFlow(platform::Component& owner, LoaderState& state, bool korvelEdition, KorvelLoaderSteps steps,
             platform::ModuleCache& modules);

  // The whole flow as a routine of the owner that keeps the flow alive while
  // it runs, so a loader may start a new flow and drop this one meanwhile.
  static platform::Routine Run(std::shared_ptr<KorvelFlow> flow, std::string url);

  // The whole flow, its steps in order.
  platform::Task<> LoadAssetBundleAndDLL(std::string url);
  platform::Task<> LoadAssetBundle();
  platform::Task<> LoadScript();

  const KorvelStatus& Status() const { return status_; }

  // The fill bar moves in steps of at least this while a file downloads: each
  // step is a write of the preference store.
  static constexpr float kProgressStep = 0.05f;

  // Milliseconds left before the deadline (at least 1 while it has not passed).
  long RemainingMs() const;
  bool Expired() const { return RemainingMs() <= 0; }

 private:
  enum class StoredVerdict { Unknown, Usable, Unusable };
  // A verified download of one file, in its temporary and not yet in place.
  struct Downloaded;
  // What DownloadRelease needs of the file it fetches.
  struct ReleasePart {
    platform::ReleaseKind kind;
    std::string url;
    std::optional<int> announced;
    const StoredRelease* stored;
    std::string target;  // the stored file's path
    float barEnd;
    const char* what;  // "asset bundle" or "code module"
  };

  platform::Engine& GetEngine() const;
  std::string Key(const char* suffix) const { return state_.devGameName + suffix; }
  void Debug(const std::string& line) const;
  void NoteBundle(const platform::AssetBundle* bundle);
  // The gate (game_bundle_gate.h) under the current game name; logs the refusal.
  bool Refused(const platform::AssetBundle& bundle, const std::string& which) const;
  // The stored module, when it matches its record (and then its signature).
  std::shared_ptr<platform::LoadedModule> LoadModule();
  std::span<const platform::PublicKey> Keys() const;
  // The game whose releases are kept: the name the files are stored under
  // (the configured one, whatever name the main document gives).
  std::string ReleaseGame() const;
  // The document's version of a file: a plain integer, else absent with a line.
  std::optional<int> Announced(const platform::Json& mainData, const char* key) const;
  // Takes what the check of both stored files against their records found.
  void TakeStoredChecks(StoredRelease bundle, StoredRelease module);
  // Fetches the record of `part`, judges it, then the file itself into a
  // temporary, hashed as it arrives; the file when every check held, else none.
  platform::Task<std::shared_ptr<Downloaded>> DownloadRelease(ReleasePart part);
  // Puts a checked download in place with its record, on a worker; true when
  // it is stored, else it logs why not.
  platform::Task<bool> CommitRelease(std::shared_ptr<Downloaded> download, std::string target, const char* what);
  // A GET bounded by the deadline, moving the fill bar from where it stands
  // toward `barEnd` as the bytes arrive; none (with a line) when the deadline
  // has passed and nothing was asked. Stopping the flow cancels the request.
  platform::Task<std::optional<platform::HttpResponse>> Fetch(platform::HttpRequest request, float barEnd,
                                                              const char* what);
  // A failed download that the deadline ended says so, once per file.
  void NoteAbandoned(const platform::HttpResponse& result, const char* what);
  // Opens a bundle file on a worker: the bundle, or none and why.
  struct Opened {
    std::unique_ptr<platform::AssetBundle> bundle;
    std::string error;
  };
  static platform::Task<Opened> OpenBundleFile(std::string path, platform::BundleLimits limits);
  // Opens the stored bundle when this run has not yet judged it.
  platform::Task<> JudgeStoredBundle();
  void HandOver();
  // The module's controller, else the built-in one; false when there is neither.
  bool AttachController(platform::SceneObject& holder);

  // The loader that owns this flow and runs its routines; the flow lives no
  // longer than the loader (its routines hold it, and die with the loader).
  platform::Component& owner_;
  LoaderState& state_;
  bool korvelEdition_;
  KorvelLoaderSteps steps_;
  platform::ModuleCache& modules_;
  KorvelStatus status_;
  double startedAt_ = 0.0;
  double deadlineSeconds_ = 0.0;
  std::string pathKeyName_;  // the name the path keys were stored under
  StoredVerdict stored_ = StoredVerdict::Unknown;
  std::uint64_t maxDownloadBytes_ = 0;
  // The stored files as checked at start, kept up to date as downloads replace them.
  StoredRelease storedBundle_;
  StoredRelease storedModule_;
};

}  // namespace tarvix::delivery
