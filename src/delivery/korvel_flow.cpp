#include "delivery/korvel_flow.h"

#include <algorithm>
#include <cmath>

#include "delivery/content_deadline.h"
#include "delivery/download_file.h"
#include "delivery/download_limit.h"
#include "delivery/game_bundle_gate.h"
#include "platform/core/job_runner.h"
#include "platform/core/component.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/json/read_version.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_rules.h"
#include "platform/net/http_client.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"

namespace tarvix::delivery {
namespace {

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Cancels a request when the routine waiting for it goes (a finished one is
// not affected), so no callback ever reaches a flow that is gone.
struct CancelOnExit {
  std::function<void()> cancel;
  ~CancelOnExit() {
    if (cancel) cancel();
  }
};

}  // namespace

struct KorvelFlow::Downloaded {
  platform::ReleaseRecord record;
  std::string recordText;
  std::unique_ptr<DownloadFile> file;
};

platform::HttpLimits DownloadLimits(std::size_t maxBytes) {
  // A slow but steady download of a large bundle is fine; a stalled one is not.
  return {platform::kConnectTimeoutMs, 1024, 20, 30 * 60 * 1000L, maxBytes, platform::kMaxRedirects};
}

Fetch HttpFetch(platform::HttpClient& http) {
  return [&http](FetchRequest fetch, std::function<void(FetchResult)> done) {
    platform::HttpRequest request;
    request.url = std::move(fetch.url);
    request.limits = DownloadLimits(fetch.maxBytes);
    request.timeLimitMs = fetch.timeLimitMs;
    request.progress = std::move(fetch.progress);
    request.sink = std::move(fetch.sink);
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
  const auto* limit = owner_.Owner() ? owner_.Object().GetComponent<DownloadLimit>() : nullptr;
  maxDownloadBytes_ = limit ? limit->bytes : kDefaultMaxDownloadBytes;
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
  if (!storedModule_.Usable() || !platform::FileExists(fields_.scriptFilePath)) return nullptr;
  return modules_.Load(fields_.scriptFilePath, GetEngine().GetLog());
}

std::string KorvelFlow::ReleaseGame() const { return pathKeyName_.empty() ? fields_.devGameName : pathKeyName_; }

std::span<const platform::PublicKey> KorvelFlow::Keys() const {
  const std::optional<platform::PublicKey>& key = modules_.Key();
  return key ? std::span<const platform::PublicKey>(&*key, 1) : std::span<const platform::PublicKey>();
}

std::optional<int> KorvelFlow::Announced(const platform::Json& mainData, const char* key) const {
  const platform::Json& value = mainData[key];
  std::optional<int> version = platform::ReadVersion(value);
  if (!version && !value.IsNull()) {
    GetEngine().GetLog().Error(std::string(key) + " of the main document is " + value.Dump() +
                               ", not a plain version from 0 to 2147483647: it counts as absent");
  }
  return version;
}

platform::Routine KorvelFlow::CheckStoredFiles(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  struct Checked {
    StoredRelease bundle, module;
  };
  auto checked = std::make_shared<Checked>();
  {
    // Hashing a large stored file would hold up frames: a worker reads both.
    auto check = std::make_shared<platform::Job>(platform::Job::Start([checked, paths = fields_.Paths(), game = ReleaseGame(),
                                               keys = std::vector<platform::PublicKey>(Keys().begin(), Keys().end())] {
      checked->bundle = CheckStoredRelease(paths.assetBundleFilePath, platform::ReleaseKind::Bundle, game, keys);
      checked->module = CheckStoredRelease(paths.scriptFilePath, platform::ReleaseKind::Module, game, keys);
    }));
    const platform::WaitUntil finished{[check] { return check->Done(); }};
    co_await finished;
  }
  storedBundle_ = std::move(checked->bundle);
  storedModule_ = std::move(checked->module);
  for (const auto& [stored, file] : {std::pair{&storedBundle_, fields_.assetBundleFilePath},
                                     std::pair{&storedModule_, fields_.scriptFilePath}}) {
    if (!stored->Usable() && (platform::FileExists(file) || platform::FileExists(StoredRecordPath(file)))) {
      GetEngine().GetLog().Error(stored->problem + ": it counts as absent");
    }
  }
}

std::optional<std::function<void()>> KorvelFlow::StartFetch(FetchRequest request, float barEnd,
                                                            std::shared_ptr<std::optional<FetchResult>> result,
                                                            const char* what) {
  const long left = RemainingMs();
  if (left <= 0) {
    status_.deadlinePassed = true;
    GetEngine().GetLog().Info(std::string("content deadline passed: the ") + what + " is not downloaded in this run");
    return std::nullopt;
  }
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
  // The stored files are checked against their records while the document is on its way.
  DoneFlag storedChecked = Run([this](DoneFlag d) { return CheckStoredFiles(std::move(d)); });

  // 2. The document stage; without a new document no version is read or written.
  bool received = false;
  {
    DoneFlag stage = Run([&](DoneFlag d) { return steps_.documentStage(url, &received, std::move(d)); });
    const platform::WaitUntil staged{[stage, storedChecked] { return *stage && *storedChecked; }};
    co_await staged;
  }
  if (!received && Expired()) status_.deadlinePassed = true;

  if (received) {
    // 3. A forced refresh downloads both files again; what is older than the
    // stored records stays refused all the same.
    const bool force = fields_.forceLoadNewScriptAssetBundle;
    const platform::Json mainData = fields_.mainJsonData ? (*fields_.mainJsonData)["mainData"] : platform::Json();

    // 4. The bundle.
    fields_.assetBundleURL = mainData["assetbundleUrl"].Text().value_or("");
    const std::optional<int> bundleVersion = Announced(mainData, "assetbundleversion");
    fields_.newAssetBundleVersion = bundleVersion.value_or(0);
    bool newBundle = force || !storedBundle_.Usable() || (bundleVersion && *bundleVersion > storedBundle_.Version());
    Debug(std::string("isNewAssetBundleVersionAvailable ") + TrueFalse(newBundle));
    if (!newBundle) {
      auto job = platform::BundleOpenJob::StartFile(fields_.assetBundleFilePath,
                                                    platform::SignedBundleLimits(storedBundle_.record->size));
      const platform::WaitUntil opened{[job] { return job->Done(); }};
      co_await opened;
      fields_.assetBundle = job->Take();
      if (!fields_.assetBundle) engine.GetLog().Error("stored asset bundle refused: " + job->Error());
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
      } else if (!bundleVersion) {
        engine.GetLog().Info("asset bundle not downloaded: the main document announces no version of it");
      } else {
        DoneFlag loaded = Run([this](DoneFlag d) { return LoadAssetBundle(std::move(d)); });
        const platform::WaitUntil bundleLoaded{[loaded] { return *loaded; }};
        co_await bundleLoaded;
      }
    }

    // 5. The module, in this edition only; the other goes on to the finishing step.
    if (fields_.korvelEdition) {
      fields_.scriptURL = mainData["scriptDLLUrl"].Text().value_or("");
      const std::optional<int> moduleVersion = Announced(mainData, "scriptDLLVersion");
      fields_.newScriptDLLVersion = moduleVersion.value_or(0);
      bool moduleReady = false;
      if (!force && storedModule_.Usable() && !(moduleVersion && *moduleVersion > storedModule_.Version())) {
        fields_.assembly = LoadModule();
        moduleReady = fields_.assembly != nullptr;
      }
      if (!moduleReady) {
        Debug("downloading new script DLL " + std::to_string(fields_.newScriptDLLVersion));
        if (fields_.scriptURL.empty()) {
          engine.GetLog().Info("code module not downloaded: the main document gives no scriptDLLUrl");
        } else if (!moduleVersion) {
          engine.GetLog().Info("code module not downloaded: the main document announces no version of it");
        } else {
          // 6. LoadScript keeps the file and its record once both are checked and it loaded.
          DoneFlag loaded = Run([this](DoneFlag d) { return LoadScript(std::move(d)); });
          const platform::WaitUntil scriptLoaded{[loaded] { return *loaded; }};
          co_await scriptLoaded;
        }
      }
    }
  }

  // A stored file that is not the one its record names is opened by nobody:
  // not by the finishing step's look at the stored bundle, not by the game's
  // controller, which finds the files by these keys.
  if (!storedBundle_.Usable()) {
    fields_.assetBundleFilePath.clear();
    prefs.SetString(pathKeyName_ + "assetBundleFilePath", "");
  }
  if (!storedModule_.Usable()) prefs.SetString(pathKeyName_ + "scriptFilePath", "");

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
  if (!storedBundle_.Usable()) co_return;
  auto job = platform::BundleOpenJob::StartFile(fields_.assetBundleFilePath,
                                                platform::SignedBundleLimits(storedBundle_.record->size));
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
      if (usable) status_.bundleVersion = storedBundle_.Version();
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
    status_.moduleVersion = storedModule_.Version();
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

platform::Routine KorvelFlow::DownloadRelease(ReleasePart part, std::shared_ptr<std::unique_ptr<Downloaded>> out,
                                              DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Log& log = GetEngine().GetLog();
  const std::string what = part.what;
  const std::string kept = "; the stored " + what + " stays in use";
  if (Keys().empty()) {
    log.Error(what + " not downloaded: this build has no key to verify releases with");
    co_return;
  }
  // 1. The record, small and fetched first: nothing else is asked for unless it holds.
  auto recordResult = std::make_shared<std::optional<FetchResult>>();
  {
    FetchRequest request;
    request.url = platform::ReleaseRecordUrl(part.url);
    request.maxBytes = platform::kReleaseRecordMaxSize;
    const std::optional<std::function<void()>> cancel = StartFetch(std::move(request), 0.0f, recordResult, part.what);
    if (!cancel) co_return;
    const CancelOnExit dropRequest{*cancel};
    const platform::WaitUntil fetched{[recordResult] { return recordResult->has_value(); }};
    co_await fetched;
  }
  NoteAbandoned(**recordResult, part.what);
  if (!(*recordResult)->error.empty()) {
    log.Error(what + " not downloaded: its release record did not arrive (" + (*recordResult)->error + ")" + kept);
    co_return;
  }
  const std::string recordText(( *recordResult)->View());
  const platform::RecordVerdict verdict = platform::VerifyReleaseRecord(recordText, Keys());
  if (!verdict.Ok()) {
    log.Error(what + " not downloaded: its release record is refused (" + verdict.message + ")" + kept);
    co_return;
  }
  const platform::ReleaseRecord& record = verdict.record;
  const std::int32_t storedVersion = part.stored->Version();
  const std::optional<std::int32_t> announced = part.announced;
  const platform::ReleaseRuling ruling =
      platform::JudgeRelease(record, part.kind, ReleaseGame(), storedVersion, announced);
  if (ruling != platform::ReleaseRuling::Take) {
    log.Error("downloaded " + platform::DescribeRuling(ruling, record, storedVersion, announced) + kept);
    co_return;
  }
  if (record.size > maxDownloadBytes_) {
    log.Error(what + " version " + std::to_string(record.version) + " not downloaded: its record gives " +
              std::to_string(record.size) + " bytes, more than the download limit of " +
              std::to_string(maxDownloadBytes_) + kept);
    co_return;
  }

  // 2. The file, into a temporary beside the stored one, hashed as it arrives
  // and cut as soon as it runs past the record's size.
  std::string error;
  if (!platform::EnsureFolder(fields_.folderPath)) {
    log.Error(what + " not downloaded: cannot create folder " + fields_.folderPath);
    co_return;
  }
  std::unique_ptr<DownloadFile> file = DownloadFile::Create(part.target, &error);
  if (!file) {
    log.Error(what + " not downloaded: " + error);
    co_return;
  }
  auto fileResult = std::make_shared<std::optional<FetchResult>>();
  {
    FetchRequest request;
    request.url = part.url;
    request.maxBytes = static_cast<std::size_t>(record.size);
    DownloadFile* into = file.get();
    request.sink = platform::HttpBodySink{[into](std::string_view piece) { return into->Write(piece); },
                                          [into] { return into->Room(); }};
    const std::optional<std::function<void()>> cancel =
        StartFetch(std::move(request), part.barEnd, fileResult, part.what);
    if (!cancel) co_return;
    // Declared after the file, so the request ends before the file it writes to goes.
    const CancelOnExit dropRequest{*cancel};
    const platform::WaitUntil fetched{[fileResult] { return fileResult->has_value(); }};
    co_await fetched;
  }
  NoteAbandoned(**fileResult, part.what);
  if (!(*fileResult)->error.empty()) {
    log.Error("downloaded " + what + " not stored: " + (*fileResult)->error + kept);
    co_return;
  }
  file->Finish();
  {
    const DownloadFile* writing = file.get();
    const platform::WaitUntil flushed{[writing] { return writing->Finished(); }};
    co_await flushed;
  }
  if (!file->Error().empty()) {
    log.Error("downloaded " + what + " not stored: " + file->Error() + kept);
    co_return;
  }
  if (!file->Matches(record)) {
    log.Error("downloaded " + what + " not stored: its " + std::to_string(file->Size()) +
              " bytes are not the file its record names (version " + std::to_string(record.version) + ", " +
              std::to_string(record.size) + " bytes, sha256 " + platform::Sha256Hex(record.sha256) + ")" + kept);
    co_return;
  }
  *out = std::make_unique<Downloaded>(Downloaded{record, recordText, std::move(file)});
}

platform::Routine KorvelFlow::CommitRelease(std::shared_ptr<std::unique_ptr<Downloaded>> download, std::string target,
                                            const char* what, std::shared_ptr<bool> stored, DoneFlag done) {
  DoneGuard guard{std::move(done)};
  auto why = std::make_shared<std::string>();
  {
    // The file first, then its record: until the record is written the old
    // one stays, which no longer matches, so an interrupted commit leaves a
    // file that counts as absent, never a wrong version.
    auto commit = std::make_shared<platform::Job>(platform::Job::Start([download, why, stored, target] {
      Downloaded& d = **download;
      *stored = d.file->Commit(why.get()) &&
                platform::WriteFileAtomically(StoredRecordPath(target), d.recordText, why.get());
    }));
    const platform::WaitUntil committed{[commit] { return commit->Done(); }};
    co_await committed;
  }
  if (!*stored) GetEngine().GetLog().Error(std::string(what) + " not stored: " + *why);
}

platform::Routine KorvelFlow::LoadAssetBundle(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  auto download = std::make_shared<std::unique_ptr<Downloaded>>();
  {
    const ReleasePart part{platform::ReleaseKind::Bundle, fields_.assetBundleURL,  fields_.newAssetBundleVersion,
                           &storedBundle_,                fields_.assetBundleFilePath, 0.75f,
                           "asset bundle"};
    DoneFlag fetched = Run([&](DoneFlag d) { return DownloadRelease(part, download, std::move(d)); });
    const platform::WaitUntil arrived{[fetched] { return *fetched; }};
    co_await arrived;
  }
  if (!*download) co_return;
  const platform::ReleaseRecord record = (*download)->record;

  // Opened only now that it is the file its record names, from the temporary.
  auto job = platform::BundleOpenJob::StartFile((*download)->file->Path(), platform::SignedBundleLimits(record.size));
  {
    const platform::WaitUntil opened{[job] { return job->Done(); }};
    co_await opened;
  }
  std::unique_ptr<platform::AssetBundle> bundle = job->Take();
  NoteBundle(bundle.get());
  if (!bundle) {
    // Not a bundle the game can open: nothing is written and the stored bundle stays in use.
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
  auto stored = std::make_shared<bool>(false);
  {
    DoneFlag committed = Run([&](DoneFlag d) {
      return CommitRelease(download, fields_.assetBundleFilePath, "asset bundle", stored, std::move(d));
    });
    const platform::WaitUntil written{[committed] { return *committed; }};
    co_await written;
  }
  // Not stored: the old file and its record stay together.
  if (!*stored) co_return;
  storedBundle_ = StoredRelease{record, true, ""};
  engine.GetPreferences().SetInt(Key("assetBundleVersion"), record.version);
  fields_.assetBundle = std::move(bundle);
  stored_ = StoredVerdict::Usable;
  fields_.loadGameFromLocalStoredAssetBundle = false;
}

platform::Routine KorvelFlow::LoadScript(DoneFlag done) {
  DoneGuard guard{std::move(done)};
  platform::Engine& engine = GetEngine();
  auto download = std::make_shared<std::unique_ptr<Downloaded>>();
  {
    const float barStart = steps_.progressTarget ? steps_.progressTarget() : 0.0f;
    const ReleasePart part{platform::ReleaseKind::Module, fields_.scriptURL,     fields_.newScriptDLLVersion,
                           &storedModule_,                fields_.scriptFilePath, barStart < 0.75f ? 0.75f : 0.9f,
                           "code module"};
    DoneFlag fetched = Run([&](DoneFlag d) { return DownloadRelease(part, download, std::move(d)); });
    const platform::WaitUntil arrived{[fetched] { return *fetched; }};
    co_await arrived;
  }
  if (!*download) co_return;
  const platform::ReleaseRecord record = (*download)->record;
  engine.GetLog().Info("script DLL data received");
  engine.GetLog().Info("script DLL bytes " + std::to_string(record.size));

  // The module's own checks and the sealed copy, on a worker: the file is
  // read once more, and what is sealed is what was hashed and verified.
  struct Sealed {
    std::optional<platform::VerifiedModule> module;
    std::string why;
  };
  auto sealed = std::make_shared<Sealed>();
  {
    auto seal = std::make_shared<platform::Job>(platform::Job::Start([sealed, path = (*download)->file->Path(), record, key = *modules_.Key(),
                                              abi = modules_.Abi(), source = fields_.scriptFilePath] {
      const std::optional<std::string> bytes = platform::ReadWholeFile(path);
      if (!bytes || !platform::FileMatchesRecord(*bytes, record)) {
        sealed->why = "the downloaded file changed before it was checked";
        return;
      }
      const platform::ModuleVerdict verdict = platform::VerifyModule(*bytes, key, abi);
      if (!verdict.Ok()) {
        sealed->why = verdict.message;
        return;
      }
      sealed->module = platform::SealVerifiedModule(*bytes, source, &sealed->why);
    }));
    const platform::WaitUntil checked{[seal] { return seal->Done(); }};
    co_await checked;
  }
  // Loaded once from the sealed copy before it may replace the working module:
  // a signed file that does not load (not a library, another ABI) is not kept.
  if (!sealed->module || !modules_.LoadVerified(*sealed->module, engine.GetLog())) {
    engine.GetLog().Error("downloaded code module not stored (" +
                          (sealed->module ? std::string("it does not load") : sealed->why) +
                          "); the stored module stays in use");
    co_return;
  }
  auto stored = std::make_shared<bool>(false);
  {
    DoneFlag committed = Run([&](DoneFlag d) {
      return CommitRelease(download, fields_.scriptFilePath, "code module", stored, std::move(d));
    });
    const platform::WaitUntil written{[committed] { return *committed; }};
    co_await written;
  }
  // Not stored: the next start asks for this version again.
  if (!*stored) co_return;
  storedModule_ = StoredRelease{record, true, ""};
  engine.GetLog().Info(fields_.devGameName);
  engine.GetPreferences().SetInt(Key("scriptDLLVersion"), record.version);
}

}  // namespace tarvix::delivery
