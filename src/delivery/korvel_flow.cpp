/*
 * Runs the full start of the game as a chain of routines on the loader: paths, document, bundle,
 * module, hand-over to a controller, finishing step. Each stage is a child routine that raises a
 * shared flag when it ends, and the parent polls that flag before it goes on. Results travel
 * through the loader's fields and the preferences, not through return values. A failed download
 * leaves the stored file in place, and the hand-over then works from whatever is on disk.
 */
#include "delivery/korvel_flow.h"

#include <atomic>
#include <thread>

#include "platform/bundle/background_work.h"
#include "platform/core/component.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/net/http_client.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"

namespace tarvix::delivery {
namespace {

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Work that would hold up a frame (writing and flushing a large file) runs on
// a thread of its own; the routine waits for Done() and reads the result.
class WorkerTask {
 public:
  // The job count is given up before done_ is raised, so whoever sees Done() no longer finds this
  // job counted. The release store pairs with the acquire load in Done(), which makes everything
  // the work wrote visible to the waiting routine.
  explicit WorkerTask(std::function<void()> work)
      : counted_(std::make_unique<platform::BackgroundJobScope>()), thread_([this, work = std::move(work)] {
          work();
          counted_.reset();
          done_.store(true, std::memory_order_release);
        }) {}
  // Joining blocks the destroying thread until the work is over. It is short after Done(), but a
  // routine dropped in the middle of a write waits here for the disk.
  ~WorkerTask() { thread_.join(); }
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  // Members are built in this order, so the count and the flag exist before the thread that uses
  // them starts. Moving thread_ up would let the thread touch unbuilt members.
  std::unique_ptr<platform::BackgroundJobScope> counted_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

Fetch HttpFetch(platform::HttpClient& http, std::size_t maxBytes) {
  // A slow but steady download of a large bundle is fine; a stalled one is not.
  const platform::HttpLimits limits{platform::kConnectTimeoutMs, 1024, 20, 30 * 60 * 1000L, maxBytes,
                                    platform::kMaxRedirects};
  // The client is captured by reference and has to outlive the returned function; the limits are
  // copied into it.
  return [&http, limits](const std::string& url, std::function<void(FetchResult)> done) {
    platform::HttpRequest request;
    request.url = url;
    request.limits = limits;
    http.Start(std::move(request), [done = std::move(done)](platform::HttpResponse response) {
      done({std::move(response.error), std::move(response.body)});
    });
  };
}

KorvelFlow::KorvelFlow(platform::Component& owner, KorvelLoaderView fields, KorvelLoaderSteps steps, Fetch fetch,
                       platform::ModuleCache& modules)
    : owner_(owner), fields_(std::move(fields)), steps_(std::move(steps)), fetch_(std::move(fetch)), modules_(modules) {}

platform::Engine& KorvelFlow::GetEngine() const { return owner_.GetEngine(); }

void KorvelFlow::Debug(const std::string& line) const {
  if (fields_.showDebug) GetEngine().GetLog().Info(line);
}

// Copies the facts out of the bundle, so the dump can still report them when the bundle is gone. A
// null bundle resets all three.
void KorvelFlow::NoteBundle(const platform::AssetBundle* bundle) {
  status_.bundleOpen = bundle != nullptr;
  status_.bundleEntries = bundle ? bundle->EntryCount() : 0;
  status_.bundleHasGameAsset = bundle && bundle->Contains(fields_.devGameName + "Game", platform::AssetKind::Template);
}

// Starts a child routine on the owner and returns the flag it raises at its end. The factory is
// called before this returns, so its lambda may capture by reference, but what the child keeps
// using must live until the flag is up.
DoneFlag KorvelFlow::Run(const std::function<platform::Routine(DoneFlag)>& make) {
  auto done = std::make_shared<bool>(false);
  owner_.StartRoutine(make(done));
  return done;
}

std::shared_ptr<platform::LoadedModule> KorvelFlow::LoadModule() {
  if (!platform::FileExists(fields_.scriptFilePath)) return nullptr;
  return modules_.Load(fields_.scriptFilePath, GetEngine().GetLog());
}

// The flow is taken by value, so this routine's frame keeps it alive while the member routine
// below works on its fields, even if the loader has meanwhile replaced its own pointer.
platform::Routine KorvelFlow::Run(std::shared_ptr<KorvelFlow> flow, std::string url) {
  DoneFlag finished = std::make_shared<bool>(false);
  flow->owner_.StartRoutine(flow->LoadAssetBundleAndDLL(std::move(url), finished));
  const platform::WaitUntil ended{[finished] { return *finished; }};
  co_await ended;
}

platform::Routine KorvelFlow::LoadAssetBundleAndDLL(std::string url, DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  platform::Preferences& prefs = engine.GetPreferences();

  // 1. Paths from the configured name: they are needed before any document.
  fields_.SetPaths(ComposeKorvelPaths(engine.DataFolder(), fields_.devGameName));
  prefs.SetString(Key("assetBundleFilePath"), fields_.assetBundleFilePath);
  prefs.SetString(Key("scriptFilePath"), fields_.scriptFilePath);
  fields_.assembly = nullptr;

  // 2. The document stage; without a new document no version is read or written.
  bool received = false;
  {
    // The stage writes received through a pointer into this frame, which stays valid because this
    // routine is suspended until the stage ends.
    DoneFlag stage = Run([&](DoneFlag d) { return steps_.documentStage(url, &received, std::move(d)); });
    const platform::WaitUntil staged{[stage] { return *stage; }};
    co_await staged;
  }

  if (received) {
    // 3. Forced refresh.
    if (fields_.forceLoadNewScriptAssetBundle) {
      // With 0 stored, a document version of 1 or more counts as newer and is downloaded. A
      // document version of 0 still does not, since 0 < 0 is false.
      prefs.SetInt(Key("scriptDLLVersion"), 0);
      prefs.SetInt(Key("assetBundleVersion"), 0);
    }
    const platform::Json mainData = fields_.mainJsonData ? (*fields_.mainJsonData)["mainData"] : platform::Json();

    // 4. The bundle.
    fields_.assetBundleURL = mainData["assetbundleUrl"].Text().value_or("");
    fields_.newAssetBundleVersion = mainData["assetbundleversion"].Int();
    // Only a higher number counts as new: stored 3 and offered 4 downloads, while stored 4 and
    // offered 4, or a lower offer, opens the stored file.
    bool newBundle = prefs.GetInt(Key("assetBundleVersion")) < fields_.newAssetBundleVersion;
    Debug(std::string("isNewAssetBundleVersionAvailable ") + TrueFalse(newBundle));
    if (!newBundle) {
      if (platform::FileExists(fields_.assetBundleFilePath)) {
        // The open runs as a job that is polled, so a large bundle does not hold up the frame.
        auto job = platform::BundleOpenJob::StartFile(fields_.assetBundleFilePath);
        const platform::WaitUntil opened{[job] { return job->Done(); }};
        co_await opened;
        fields_.assetBundle = job->Take();
        if (!fields_.assetBundle) engine.GetLog().Error("stored asset bundle refused: " + job->Error());
      }
      NoteBundle(fields_.assetBundle.get());
      Debug(fields_.assetBundle ? "assetBundle " + fields_.assetBundleFilePath + " (" +
                                      std::to_string(fields_.assetBundle->EntryCount()) + " entries)"
                                : std::string("assetBundle null"));
      if (!fields_.assetBundle) {
        // The version says current but there is no usable bundle, for example because the file was
        // deleted, so it is downloaded all the same.
        newBundle = true;
      } else if (!status_.bundleHasGameAsset) {
        // A bundle that opens but lacks the game template is not fetched again. The flag makes the
        // finishing step check the stored file and fall back to the local game.
        fields_.loadGameFromLocalStoredAssetBundle = true;
      }
    }
    if (newBundle) {
      Debug("downloading new asset bundle " + std::to_string(fields_.newAssetBundleVersion));
      if (fields_.assetBundleURL.empty()) {
        // Nothing to request: the stored bundle, if any, stays in use.
        engine.GetLog().Info("asset bundle not downloaded: the main document gives no assetbundleUrl");
      } else {
        // The child reports no success or failure. What it achieved is read later from the fields,
        // the stored version and the file.
        DoneFlag loaded = Run([this](DoneFlag d) { return LoadAssetBundle(std::move(d)); });
        const platform::WaitUntil bundleLoaded{[loaded] { return *loaded; }};
        co_await bundleLoaded;
      }
    }

    // 5. The module, in this edition only; the other goes on to the finishing step.
    if (fields_.korvelEdition) {
      fields_.scriptURL = mainData["scriptDLLUrl"].Text().value_or("");
      fields_.newScriptDLLVersion = mainData["scriptDLLVersion"].Int();
      bool moduleReady = false;
      // An equal or higher stored version is enough to try the stored file, but it counts only if
      // the module loads; a missing or refused one leads to the download.
      if (prefs.GetInt(Key("scriptDLLVersion")) >= fields_.newScriptDLLVersion) {
        fields_.assembly = LoadModule();
        moduleReady = fields_.assembly != nullptr;
      }
      if (!moduleReady) {
        Debug("downloading new script DLL " + std::to_string(fields_.newScriptDLLVersion));
        if (fields_.scriptURL.empty()) {
          engine.GetLog().Info("code module not downloaded: the main document gives no scriptDLLUrl");
        } else {
          // LoadScript only puts the file on disk. HandOver loads it from there, so a failed
          // download leads to the older module if one is stored.
          DoneFlag loaded = Run([this](DoneFlag d) { return LoadScript(std::move(d)); });
          const platform::WaitUntil scriptLoaded{[loaded] { return *loaded; }};
          co_await scriptLoaded;
          // 6. Recorded whenever the download ran, whether or not it stored a file.
          prefs.SetInt(Key("scriptDLLVersion"), fields_.newScriptDLLVersion);
        }
      }
    }
  }

  // 7. The hand-over.
  if (fields_.korvelEdition) HandOver();

  // 8. The finishing step.
  DoneFlag finished = Run([this](DoneFlag d) { return steps_.finishingStep(std::move(d)); });
  const platform::WaitUntil finishedStep{[finished] { return *finished; }};
  co_await finishedStep;
}

// Puts the game controller on a new object, from the module if it has the type, otherwise from the
// registry. The object, the module type and the registry type are all looked up or named by the
// current game name, which the document may have changed.
void KorvelFlow::HandOver() {
  platform::Engine& engine = GetEngine();
  // The loader's bundle goes; the controller opens the stored file itself.
  if (fields_.assetBundle) {
    // The bundle is let go before any controller is created, so the loader no longer holds it when
    // the controller opens the file.
    fields_.assetBundle->Release();
    fields_.assetBundle.reset();
  }
  status_.bundleOpen = false;
  platform::SceneObject* holder = engine.GetScene().CreateObject(fields_.devGameName);
  fields_.assembly = LoadModule();
  status_.moduleLoaded = fields_.assembly != nullptr;
  status_.moduleVerified = status_.moduleLoaded;
  // The path is reported even when no module was loaded from it.
  status_.modulePath = fields_.scriptFilePath;
  const platform::ComponentType* type = fields_.assembly ? fields_.assembly->FindType(fields_.devGameName) : nullptr;
  if (type && type->create) {
    // Content built from now on (the bundle's templates) makes the module's
    // own types, the ones its controller looks for.
    platform::RegisterModuleTypes(engine.Registry(), *fields_.assembly);
    holder->AddComponent(type->create());
    status_.controllerSource = "module";
    return;
  }
  // Without a verified module the game still has to start: the controller
  // built into the program takes its place.
  if (std::unique_ptr<platform::Component> builtIn = engine.Registry().Create(fields_.devGameName)) {
    holder->AddComponent(std::move(builtIn));
    status_.controllerSource = "built-in";
    engine.GetLog().Info(fields_.assembly ? "code module has no " + fields_.devGameName +
                                                " type: attaching the built-in game controller"
                                          : std::string("no verified code module: attaching the built-in game controller"));
  } else {
    engine.GetLog().Error("no game controller type named " + fields_.devGameName);
  }
}

// Downloads the bundle, proves it by opening it in memory, takes it into use and only then writes
// it to disk. Each early return leaves the stored file and its version as they were.
platform::Routine KorvelFlow::LoadAssetBundle(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  // Shared with the callback, which may run before fetch_ returns or after this routine has been
  // stopped. An empty optional means the answer is still pending.
  auto result = std::make_shared<std::optional<FetchResult>>();
  fetch_(fields_.assetBundleURL, [result](FetchResult r) { *result = std::move(r); });
  {
    const platform::WaitUntil fetched{[result] { return result->has_value(); }};
    co_await fetched;
  }
  // One read-only buffer serves both the open job and the writing thread, and shared ownership
  // keeps it alive for whichever ends last.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move((*result)->body));
  if (bytes->empty()) co_return;

  auto job = platform::BundleOpenJob::Start(bytes);
  {
    const platform::WaitUntil opened{[job] { return job->Done(); }};
    co_await opened;
  }
  std::unique_ptr<platform::AssetBundle> bundle = job->Take();
  // Noted before the null check, so a refused download shows up in the dump as no open bundle.
  NoteBundle(bundle.get());
  if (!bundle) {
    // Not a bundle at all: nothing is written and the stored bundle stays in use.
    engine.GetLog().Error("downloaded asset bundle refused: " + job->Error());
    co_return;
  }
  const std::string gameAsset = fields_.devGameName + "Game";
  if (!bundle->Contains(gameAsset, platform::AssetKind::Template)) {
    // A real bundle without the game template is neither used nor stored; the finishing step
    // starts the local game instead.
    fields_.useLocalGamePrefab = true;
    co_return;
  }
  fields_.assetBundle = std::move(bundle);
  std::string error;
  if (!fields_.assetBundle->LoadTemplate(engine, gameAsset, &error)) engine.GetLog().Error(error);
  co_await platform::NextFrame{};
  steps_.setProgressTarget(0.75f);
  // Preset to failure and shared with the thread, so the result has a home of its own that does
  // not depend on this frame.
  auto outcome = std::make_shared<std::pair<StoreOutcome, std::string>>(StoreOutcome::WriteFailed, "");
  {
    // The thread gets its own copy of the paths, because the loader's fields belong to the
    // routines and may change while it writes.
    auto write = std::make_shared<WorkerTask>([bytes, outcome, paths = fields_.Paths()] {
      const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      outcome->first = StoreBundleBytes(view, paths, &outcome->second);
    });
    const platform::WaitUntil written{[write] { return write->Done(); }};
    co_await written;
  }
  if (outcome->first != StoreOutcome::Written) {
    // The old file and its version stay together.
    engine.GetLog().Error("asset bundle not stored: " + outcome->second);
    co_return;
  }
  // The version follows the file. If the program stops between the two, the new file carries an
  // old version and is merely downloaded again; the other order could pair a new version with an
  // old file and skip the update.
  engine.GetPreferences().SetInt(Key("assetBundleVersion"), fields_.newAssetBundleVersion);
  // The new bundle is on disk, so the finishing step need not go through the stored-bundle
  // fallback.
  fields_.loadGameFromLocalStoredAssetBundle = false;
}

// Downloads the module and hands the bytes to the cache, which verifies them before writing.
// Nothing is loaded here, and the write happens within the frame rather than on a worker thread.
platform::Routine KorvelFlow::LoadScript(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  auto result = std::make_shared<std::optional<FetchResult>>();
  fetch_(fields_.scriptURL, [result](FetchResult r) { *result = std::move(r); });
  {
    const platform::WaitUntil fetched{[result] { return result->has_value(); }};
    co_await fetched;
  }
  // A view into the shared result, not a copy, so the result has to stay held until the bytes are
  // stored.
  const std::string_view bytes = (*result)->View();
  engine.GetLog().Info("script DLL data received");
  engine.GetLog().Info("script DLL bytes " + std::to_string(bytes.size()));
  if (bytes.empty()) co_return;
  std::string why;
  // Without a key nothing can be verified, so the bytes count as not verified and the reason in
  // the log stays empty.
  const StoreOutcome outcome =
      modules_.Key() ? StoreModuleBytes(bytes, fields_.Paths(), *modules_.Key(), modules_.Abi(), &why) : StoreOutcome::NotVerified;
  if (outcome == StoreOutcome::Written) {
    engine.GetLog().Info(fields_.devGameName);
  } else {
    engine.GetLog().Error("downloaded code module not stored (" + why + "); the stored module stays in use");
  }
}

}  // namespace tarvix::delivery
