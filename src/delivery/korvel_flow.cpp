#include "delivery/korvel_flow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "delivery/content_deadline.h"
#include "delivery/game_bundle_gate.h"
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
  explicit WorkerTask(std::function<void()> work)
      : counted_(std::make_unique<platform::BackgroundJobScope>()), thread_([this, work = std::move(work)] {
          work();
          counted_.reset();
          done_.store(true, std::memory_order_release);
        }) {}
  ~WorkerTask() { thread_.join(); }
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<platform::BackgroundJobScope> counted_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Cancels a request when the routine waiting for it goes (a finished one is
// not affected), so no callback ever reaches a flow that is gone.
struct CancelOnExit {
  std::function<void()> cancel;
  ~CancelOnExit() {
    if (cancel) cancel();
  }
};

}  // namespace

platform::HttpLimits DownloadLimits(std::size_t maxBytes) {
  // A slow but steady download of a large bundle is fine; a stalled one is not.
  return {platform::kConnectTimeoutMs, 1024, 20, 30 * 60 * 1000L, maxBytes, platform::kMaxRedirects};
}

Fetch HttpFetch(platform::HttpClient& http, std::size_t maxBytes) {
  const platform::HttpLimits limits = DownloadLimits(maxBytes);
  return [&http, limits](FetchRequest fetch, std::function<void(FetchResult)> done) {
    platform::HttpRequest request;
    request.url = std::move(fetch.url);
    request.limits = limits;
    request.timeLimitMs = fetch.timeLimitMs;
    request.progress = std::move(fetch.progress);
    const std::uint64_t id = http.Start(std::move(request), [done = std::move(done)](platform::HttpResponse response) {
      done({std::move(response.error), std::move(response.body)});
    });
    return std::function<void()>([&http, id] { http.Cancel(id); });
  };
}

KorvelFlow::KorvelFlow(platform::Component& owner, KorvelLoaderView fields, KorvelLoaderSteps steps, Fetch fetch,
                       platform::ModuleCache& modules)
    : owner_(owner), fields_(std::move(fields)), steps_(std::move(steps)), fetch_(std::move(fetch)), modules_(modules) {
  startedAt_ = GetEngine().GetTime().realtimeSinceStartup;
  const auto* setting = owner_.Owner() ? owner_.Object().GetComponent<ContentDeadline>() : nullptr;
  deadlineSeconds_ = setting ? setting->seconds : kContentDeadlineSeconds;
}

platform::Engine& KorvelFlow::GetEngine() const { return owner_.GetEngine(); }

long KorvelFlow::RemainingMs() const {
  const double left = startedAt_ + deadlineSeconds_ - GetEngine().GetTime().realtimeSinceStartup;
  return left <= 0.0 ? 0 : std::max(1L, static_cast<long>(std::ceil(left * 1000.0)));
}

void KorvelFlow::Debug(const std::string& line) const {
  if (fields_.showDebug) GetEngine().GetLog().Info(line);
}

void KorvelFlow::NoteBundle(const platform::AssetBundle* bundle) {
  status_.bundleOpen = bundle != nullptr;
  status_.bundleEntries = bundle ? bundle->EntryCount() : 0;
  status_.bundleHasGameAsset = bundle && bundle->Contains(fields_.devGameName + "Game", platform::AssetKind::Template);
}

bool KorvelFlow::Refused(const platform::AssetBundle& bundle, const std::string& which) const {
  const std::optional<std::string> why = RefuseGameBundle(bundle, fields_.devGameName);
  if (why) GetEngine().GetLog().Error(which + " asset bundle refused: " + *why);
  return why.has_value();
}

DoneFlag KorvelFlow::Run(const std::function<platform::Routine(DoneFlag)>& make) {
  auto done = std::make_shared<bool>(false);
  owner_.StartRoutine(make(done));
  return done;
}

std::shared_ptr<platform::LoadedModule> KorvelFlow::LoadModule() {
  if (!platform::FileExists(fields_.scriptFilePath)) return nullptr;
  return modules_.Load(fields_.scriptFilePath, GetEngine().GetLog());
}

std::optional<std::function<void()>> KorvelFlow::StartFetch(const std::string& url, float barEnd,
                                                            std::shared_ptr<std::optional<FetchResult>> result,
                                                            const char* what) {
  const long left = RemainingMs();
  if (left <= 0) {
    status_.deadlinePassed = true;
    GetEngine().GetLog().Info(std::string("content deadline passed: the ") + what + " is not downloaded in this run");
    return std::nullopt;
  }
  FetchRequest request;
  request.url = url;
  request.timeLimitMs = left;
  // The bar shows the bytes as they arrive, between where it stands and the
  // flow's next mark, in steps (each one is a write of the preference store).
  const float barStart = steps_.progressTarget ? steps_.progressTarget() : 0.0f;
  request.progress = [this, barStart, barEnd, shown = barStart](std::uint64_t received,
                                                                 std::uint64_t expected) mutable {
    if (expected == 0 || barEnd <= barStart) return;
    const double part = std::min(1.0, static_cast<double>(received) / static_cast<double>(expected));
    const float target = barStart + (barEnd - barStart) * static_cast<float>(part);
    if (target < shown + kProgressStep || target >= barEnd) return;
    shown = target;
    steps_.setProgressTarget(target);
  };
  return fetch_(std::move(request), [result](FetchResult r) { *result = std::move(r); });
}

void KorvelFlow::NoteAbandoned(const FetchResult& result, const char* what) {
  if (result.error.empty() || !Expired()) return;
  status_.deadlinePassed = true;
  GetEngine().GetLog().Info("content deadline of " + std::to_string(static_cast<int>(deadlineSeconds_)) +
                            " s passed: the " + what + " download is abandoned for this run (" + result.error + ")");
}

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
  pathKeyName_ = fields_.devGameName;
  prefs.SetString(Key("assetBundleFilePath"), fields_.assetBundleFilePath);
  prefs.SetString(Key("scriptFilePath"), fields_.scriptFilePath);
  fields_.assembly = nullptr;

  // 2. The document stage; without a new document no version is read or written.
  bool received = false;
  {
    DoneFlag stage = Run([&](DoneFlag d) { return steps_.documentStage(url, &received, std::move(d)); });
    const platform::WaitUntil staged{[stage] { return *stage; }};
    co_await staged;
  }
  if (!received && Expired()) status_.deadlinePassed = true;

  if (received) {
    // 3. Forced refresh.
    if (fields_.forceLoadNewScriptAssetBundle) {
      prefs.SetInt(Key("scriptDLLVersion"), 0);
      prefs.SetInt(Key("assetBundleVersion"), 0);
    }
    const platform::Json mainData = fields_.mainJsonData ? (*fields_.mainJsonData)["mainData"] : platform::Json();

    // 4. The bundle.
    fields_.assetBundleURL = mainData["assetbundleUrl"].Text().value_or("");
    fields_.newAssetBundleVersion = mainData["assetbundleversion"].Int();
    bool newBundle = prefs.GetInt(Key("assetBundleVersion")) < fields_.newAssetBundleVersion;
    Debug(std::string("isNewAssetBundleVersionAvailable ") + TrueFalse(newBundle));
    if (!newBundle) {
      if (platform::FileExists(fields_.assetBundleFilePath)) {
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
        stored_ = StoredVerdict::Unusable;
        newBundle = true;
      } else if (Refused(*fields_.assetBundle, "stored")) {
        // The finishing step turns to the local game template.
        stored_ = StoredVerdict::Unusable;
        fields_.loadGameFromLocalStoredAssetBundle = true;
      } else {
        stored_ = StoredVerdict::Usable;
      }
    }
    if (newBundle) {
      Debug("downloading new asset bundle " + std::to_string(fields_.newAssetBundleVersion));
      if (fields_.assetBundleURL.empty()) {
        // Nothing to request: the stored bundle, if any, stays in use.
        engine.GetLog().Info("asset bundle not downloaded: the main document gives no assetbundleUrl");
      } else {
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
      if (prefs.GetInt(Key("scriptDLLVersion")) >= fields_.newScriptDLLVersion) {
        fields_.assembly = LoadModule();
        moduleReady = fields_.assembly != nullptr;
      }
      if (!moduleReady) {
        Debug("downloading new script DLL " + std::to_string(fields_.newScriptDLLVersion));
        if (fields_.scriptURL.empty()) {
          engine.GetLog().Info("code module not downloaded: the main document gives no scriptDLLUrl");
        } else {
          // 6. LoadScript records the version once the file is verified and stored.
          DoneFlag loaded = Run([this](DoneFlag d) { return LoadScript(std::move(d)); });
          const platform::WaitUntil scriptLoaded{[loaded] { return *loaded; }};
          co_await scriptLoaded;
        }
      }
    }
  }

  // 7. The hand-over, to exactly one game.
  if (fields_.korvelEdition) {
    DoneFlag judged = Run([this](DoneFlag d) { return JudgeStoredBundle(std::move(d)); });
    const platform::WaitUntil storedJudged{[judged] { return *judged; }};
    co_await storedJudged;
    HandOver();
  }

  // 8. The finishing step.
  DoneFlag finished = Run([this](DoneFlag d) { return steps_.finishingStep(std::move(d)); });
  const platform::WaitUntil finishedStep{[finished] { return *finished; }};
  co_await finishedStep;
}

platform::Routine KorvelFlow::JudgeStoredBundle(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  // Judged already: when the bundle check opened it, or a download replaced it.
  if (stored_ != StoredVerdict::Unknown) co_return;
  stored_ = StoredVerdict::Unusable;
  if (!platform::FileExists(fields_.assetBundleFilePath)) co_return;
  auto job = platform::BundleOpenJob::StartFile(fields_.assetBundleFilePath);
  const platform::WaitUntil opened{[job] { return job->Done(); }};
  co_await opened;
  std::unique_ptr<platform::AssetBundle> bundle = job->Take();
  if (!bundle) {
    GetEngine().GetLog().Error("stored asset bundle refused: " + job->Error());
    co_return;
  }
  if (Refused(*bundle, "stored")) co_return;
  stored_ = StoredVerdict::Usable;
  // Held for the finishing step, which hands the stored bundle to the game
  // when the flow fell back to it; released at the hand-over otherwise.
  fields_.assetBundle = std::move(bundle);
}

void KorvelFlow::HandOver() {
  platform::Engine& engine = GetEngine();
  platform::Preferences& prefs = engine.GetPreferences();
  const bool usable = stored_ == StoredVerdict::Usable;
  // The loader's bundle goes, unless the finishing step is about to hand this
  // very file to the game (it would only open it again); the controller opens
  // the stored file itself.
  if (fields_.assetBundle && !(usable && fields_.loadGameFromLocalStoredAssetBundle)) {
    fields_.assetBundle->Release();
    fields_.assetBundle.reset();
  }
  status_.bundleOpen = fields_.assetBundle != nullptr;
  status_.modulePath = fields_.scriptFilePath;

  const bool localGame = steps_.hasLocalGame && steps_.hasLocalGame();
  if (usable || !localGame) {
    // One game: the bundle's, started by the controller attached here. A local
    // template asked for earlier (a refused download) would be a second one.
    if (!usable) engine.GetLog().Error("no usable asset bundle and no local game template: the game has no content");
    platform::SceneObject* holder = engine.GetScene().CreateObject(fields_.devGameName);
    if (AttachController(*holder) || !localGame) {
      fields_.useLocalGamePrefab = false;
      status_.content = usable ? "bundle" : "built-in";
      if (usable && prefs.HasKey(Key("assetBundleVersion"))) {
        status_.bundleVersion = prefs.GetInt(Key("assetBundleVersion"));
      }
      return;
    }
    engine.GetScene().Destroy(holder);
  }
  // No bundle the game can be built from (or no controller for it): the
  // built-in content with its own controller, and no controller beside it.
  // The game is not pointed at the stored file either (the key is written
  // again at the next start).
  if (fields_.assetBundle) {
    fields_.assetBundle->Release();
    fields_.assetBundle.reset();
  }
  status_.bundleOpen = false;
  fields_.useLocalGamePrefab = true;
  fields_.loadGameFromLocalStoredAssetBundle = fields_.loadGameFromLocalStoredAssetBundle && !usable;
  prefs.SetString(pathKeyName_ + "assetBundleFilePath", "");
  status_.content = "built-in";
  status_.controllerSource = "built-in";
  engine.GetLog().Info("no usable asset bundle: the game starts from its built-in content and controller");
}

bool KorvelFlow::AttachController(platform::SceneObject& holder) {
  platform::Engine& engine = GetEngine();
  fields_.assembly = LoadModule();
  status_.moduleLoaded = fields_.assembly != nullptr;
  status_.moduleVerified = status_.moduleLoaded;
  const platform::ComponentType* type = fields_.assembly ? fields_.assembly->FindType(fields_.devGameName) : nullptr;
  if (type && type->create) {
    // Content built from now on (the bundle's templates) makes the module's
    // own types, the ones its controller looks for.
    platform::RegisterModuleTypes(engine.Registry(), *fields_.assembly);
    holder.AddComponent(type->create());
    status_.controllerSource = "module";
    if (engine.GetPreferences().HasKey(Key("scriptDLLVersion"))) {
      status_.moduleVersion = engine.GetPreferences().GetInt(Key("scriptDLLVersion"));
    }
    return true;
  }
  // Without a verified module the game still has to start: the controller
  // built into the program takes its place.
  if (std::unique_ptr<platform::Component> builtIn = engine.Registry().Create(fields_.devGameName)) {
    holder.AddComponent(std::move(builtIn));
    status_.controllerSource = "built-in";
    engine.GetLog().Info(fields_.assembly ? "code module has no " + fields_.devGameName +
                                                " type: attaching the built-in game controller"
                                          : std::string("no verified code module: attaching the built-in game controller"));
    return true;
  }
  engine.GetLog().Error("no game controller type named " + fields_.devGameName);
  return false;
}

platform::Routine KorvelFlow::LoadAssetBundle(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  auto result = std::make_shared<std::optional<FetchResult>>();
  const std::optional<std::function<void()>> cancel = StartFetch(fields_.assetBundleURL, 0.75f, result, "asset bundle");
  if (!cancel) co_return;
  const CancelOnExit dropRequest{*cancel};
  {
    const platform::WaitUntil fetched{[result] { return result->has_value(); }};
    co_await fetched;
  }
  NoteAbandoned(**result, "asset bundle");
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move((*result)->body));
  if (bytes->empty()) co_return;

  auto job = platform::BundleOpenJob::Start(bytes);
  {
    const platform::WaitUntil opened{[job] { return job->Done(); }};
    co_await opened;
  }
  std::unique_ptr<platform::AssetBundle> bundle = job->Take();
  NoteBundle(bundle.get());
  if (!bundle) {
    // Not a bundle at all: nothing is written and the stored bundle stays in use.
    engine.GetLog().Error("downloaded asset bundle refused: " + job->Error());
    co_return;
  }
  // The gate before the store: a bundle the game cannot play is not kept, and
  // the stored one (judged at the hand-over) stays in use.
  if (Refused(*bundle, "downloaded")) co_return;
  // A game template that cannot be built is no game either.
  std::string error;
  if (!bundle->LoadTemplate(engine, fields_.devGameName + "Game", &error)) {
    engine.GetLog().Error("downloaded asset bundle refused: " + error);
    co_return;
  }
  co_await platform::NextFrame{};
  steps_.setProgressTarget(0.75f);
  auto outcome = std::make_shared<std::pair<StoreOutcome, std::string>>(StoreOutcome::WriteFailed, "");
  {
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
  engine.GetPreferences().SetInt(Key("assetBundleVersion"), fields_.newAssetBundleVersion);
  fields_.assetBundle = std::move(bundle);
  stored_ = StoredVerdict::Usable;
  fields_.loadGameFromLocalStoredAssetBundle = false;
}

platform::Routine KorvelFlow::LoadScript(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  auto result = std::make_shared<std::optional<FetchResult>>();
  const float barStart = steps_.progressTarget ? steps_.progressTarget() : 0.0f;
  const std::optional<std::function<void()>> cancel =
      StartFetch(fields_.scriptURL, barStart < 0.75f ? 0.75f : 0.9f, result, "code module");
  if (!cancel) co_return;
  const CancelOnExit dropRequest{*cancel};
  {
    const platform::WaitUntil fetched{[result] { return result->has_value(); }};
    co_await fetched;
  }
  NoteAbandoned(**result, "code module");
  const std::string_view bytes = (*result)->View();
  engine.GetLog().Info("script DLL data received");
  engine.GetLog().Info("script DLL bytes " + std::to_string(bytes.size()));
  if (bytes.empty()) co_return;
  std::string why;
  const StoreOutcome outcome =
      modules_.Key() ? StoreModuleBytes(bytes, fields_.Paths(), *modules_.Key(), modules_.Abi(), &why) : StoreOutcome::NotVerified;
  if (outcome != StoreOutcome::Written) {
    // Not recorded either: the next start asks for this version again, so a
    // fixed file under the same version is fetched.
    engine.GetLog().Error("downloaded code module not stored (" + why + "); the stored module stays in use");
    co_return;
  }
  engine.GetLog().Info(fields_.devGameName);
  engine.GetPreferences().SetInt(Key("scriptDLLVersion"), fields_.newScriptDLLVersion);
}

}  // namespace tarvix::delivery
