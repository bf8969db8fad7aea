#include "delivery/korvel_flow.h"

#include <algorithm>
#include <cmath>

#include "delivery/content_deadline.h"
#include "delivery/download_file.h"
#include "delivery/download_limit.h"
#include "delivery/game_bundle_gate.h"
#include "platform/core/component.h"
#include "platform/core/job_runner.h"
#include "platform/core/routine_job.h"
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

using platform::Task;

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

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

KorvelFlow::KorvelFlow(platform::Component& owner, LoaderState& state, bool korvelEdition, KorvelLoaderSteps steps,
                       platform::ModuleCache& modules)
    : owner_(owner), state_(state), korvelEdition_(korvelEdition), steps_(std::move(steps)), modules_(modules) {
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
  if (state_.showDebug) GetEngine().GetLog().Info(line);
}

void KorvelFlow::NoteBundle(const platform::AssetBundle* bundle) {
  status_.bundleOpen = bundle != nullptr;
  status_.bundleEntries = bundle ? bundle->EntryCount() : 0;
  status_.bundleHasGameAsset = bundle && bundle->Contains(state_.devGameName + "Game", platform::AssetKind::Template);
}

bool KorvelFlow::Refused(const platform::AssetBundle& bundle, const std::string& which) const {
  const std::optional<std::string> why = RefuseGameBundle(bundle, state_.devGameName);
  if (why) GetEngine().GetLog().Error(which + " asset bundle refused: " + *why);
  return why.has_value();
}

std::shared_ptr<platform::LoadedModule> KorvelFlow::LoadModule() {
  if (!storedModule_.Usable() || !platform::FileExists(state_.scriptFilePath)) return nullptr;
  return modules_.Load(state_.scriptFilePath, GetEngine().GetLog());
}

std::string KorvelFlow::ReleaseGame() const { return pathKeyName_.empty() ? state_.devGameName : pathKeyName_; }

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

void KorvelFlow::TakeStoredChecks(StoredRelease bundle, StoredRelease module) {
  storedBundle_ = std::move(bundle);
  storedModule_ = std::move(module);
  for (const auto& [stored, file] : {std::pair{&storedBundle_, state_.assetBundleFilePath},
                                     std::pair{&storedModule_, state_.scriptFilePath}}) {
    if (!stored->Usable() && (platform::FileExists(file) || platform::FileExists(StoredRecordPath(file)))) {
      GetEngine().GetLog().Error(stored->problem + ": it counts as absent");
    }
  }
}

platform::Task<std::optional<platform::HttpResponse>> KorvelFlow::Fetch(platform::HttpRequest request,
                                                                          float barEnd, const char* what) {
  const long left = RemainingMs();
  if (left <= 0) {
    status_.deadlinePassed = true;
    GetEngine().GetLog().Info(std::string("content deadline passed: the ") + what + " is not downloaded in this run");
    co_return std::nullopt;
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
  platform::HttpClient* http = GetEngine().Http();
  platform::HttpClient::Awaitable asked =
      http ? http->Send(std::move(request)) : platform::HttpClient::Awaitable({}, std::move(request));
  co_return co_await asked;
}

platform::Task<KorvelFlow::Opened> KorvelFlow::OpenBundleFile(std::string path, platform::BundleLimits limits) {
  platform::Task<Opened> opening = platform::OnWorker([path = std::move(path), limits] {
    Opened opened;
    opened.bundle = platform::AssetBundle::OpenFile(path, limits, {}, &opened.error);
    return opened;
  });
  co_return co_await opening;
}

void KorvelFlow::NoteAbandoned(const platform::HttpResponse& result, const char* what) {
  if (result.error.empty() || !Expired()) return;
  status_.deadlinePassed = true;
  GetEngine().GetLog().Info("content deadline of " + std::to_string(static_cast<int>(deadlineSeconds_)) +
                            " s passed: the " + what + " download is abandoned for this run (" + result.error + ")");
}

platform::Routine KorvelFlow::Run(std::shared_ptr<KorvelFlow> flow, std::string url) {
  platform::Task<> flowing = flow->LoadAssetBundleAndDLL(std::move(url));
  co_await flowing;
}

platform::Task<> KorvelFlow::LoadAssetBundleAndDLL(std::string url) {
  platform::Engine& engine = GetEngine();
  platform::Preferences& prefs = engine.GetPreferences();

  // 1. Paths from the configured name: they are needed before any document.
  state_.SetPaths(ComposeKorvelPaths(engine.DataFolder(), state_.devGameName));
  pathKeyName_ = state_.devGameName;
  prefs.SetString(Key("assetBundleFilePath"), state_.assetBundleFilePath);
  prefs.SetString(Key("scriptFilePath"), state_.scriptFilePath);
  state_.assembly = nullptr;
  // The stored files are checked against their records while the document
  // is on its way, on a worker: hashing a large stored file would hold up frames.
  struct Checked {
    StoredRelease bundle, module;
  };
  auto checked = std::make_shared<Checked>();
  const platform::Job check = platform::Job::Start([checked, paths = state_.Paths(), game = ReleaseGame(),
                                                    keys = std::vector<platform::PublicKey>(Keys().begin(), Keys().end())] {
    checked->bundle = CheckStoredRelease(paths.assetBundleFilePath, platform::ReleaseKind::Bundle, game, keys);
    checked->module = CheckStoredRelease(paths.scriptFilePath, platform::ReleaseKind::Module, game, keys);
  });

  // 2. The document stage; without a new document no version is read or written.
  platform::Task<bool> documentStage = steps_.documentStage(url);
  const bool received = co_await documentStage;
  const platform::WaitUntil storedChecked{[&check] { return check.Done(); }};
  co_await storedChecked;
  TakeStoredChecks(std::move(checked->bundle), std::move(checked->module));
  if (!received && Expired()) status_.deadlinePassed = true;

  if (received) {
    // 3. A forced refresh downloads both files again; what is older than the
    // stored records stays refused all the same.
    const bool force = state_.forceLoadNewScriptAssetBundle;
    const platform::Json mainData = state_.mainJsonData ? (*state_.mainJsonData)["mainData"] : platform::Json();

    // 4. The bundle.
    state_.assetBundleURL = mainData["assetbundleUrl"].Text().value_or("");
    const std::optional<int> bundleVersion = Announced(mainData, "assetbundleversion");
    state_.newAssetBundleVersion = bundleVersion.value_or(0);
    bool newBundle = force || !storedBundle_.Usable() || (bundleVersion && *bundleVersion > storedBundle_.Version());
    Debug(std::string("isNewAssetBundleVersionAvailable ") + TrueFalse(newBundle));
    if (!newBundle) {
      platform::Task<Opened> opening =
          OpenBundleFile(state_.assetBundleFilePath, platform::SignedBundleLimits(storedBundle_.record->size));
      Opened opened = co_await opening;
      state_.assetBundle = std::move(opened.bundle);
      if (!state_.assetBundle) engine.GetLog().Error("stored asset bundle refused: " + opened.error);
      NoteBundle(state_.assetBundle.get());
      Debug(state_.assetBundle ? "assetBundle " + state_.assetBundleFilePath + " (" +
                                     std::to_string(state_.assetBundle->EntryCount()) + " entries)"
                               : std::string("assetBundle null"));
      if (!state_.assetBundle) {
        stored_ = StoredVerdict::Unusable;
        newBundle = true;
      } else if (Refused(*state_.assetBundle, "stored")) {
        // The finishing step turns to the local game template.
        stored_ = StoredVerdict::Unusable;
        state_.loadGameFromLocalStoredAssetBundle = true;
      } else {
        stored_ = StoredVerdict::Usable;
      }
    }
    if (newBundle) {
      Debug("downloading new asset bundle " + std::to_string(state_.newAssetBundleVersion));
      if (state_.assetBundleURL.empty()) {
        // Nothing to request: the stored bundle, if any, stays in use.
        engine.GetLog().Info("asset bundle not downloaded: the main document gives no assetbundleUrl");
      } else if (!bundleVersion) {
        engine.GetLog().Info("asset bundle not downloaded: the main document announces no version of it");
      } else {
        co_await LoadAssetBundle();
      }
    }

    // 5. The module, in this edition only; the other goes on to the finishing step.
    if (korvelEdition_) {
      state_.scriptURL = mainData["scriptDLLUrl"].Text().value_or("");
      const std::optional<int> moduleVersion = Announced(mainData, "scriptDLLVersion");
      state_.newScriptDLLVersion = moduleVersion.value_or(0);
      bool moduleReady = false;
      if (!force && storedModule_.Usable() && !(moduleVersion && *moduleVersion > storedModule_.Version())) {
        state_.assembly = LoadModule();
        moduleReady = state_.assembly != nullptr;
      }
      if (!moduleReady) {
        Debug("downloading new script DLL " + std::to_string(state_.newScriptDLLVersion));
        if (state_.scriptURL.empty()) {
          engine.GetLog().Info("code module not downloaded: the main document gives no scriptDLLUrl");
        } else if (!moduleVersion) {
          engine.GetLog().Info("code module not downloaded: the main document announces no version of it");
        } else {
          // 6. LoadScript keeps the file and its record once both are checked and it loaded.
          co_await LoadScript();
        }
      }
    }
  }

  // A stored file that is not the one its record names is opened by nobody:
  // not by the finishing step's look at the stored bundle, not by the game's
  // controller, which finds the files by these keys.
  if (!storedBundle_.Usable()) {
    state_.assetBundleFilePath.clear();
    prefs.SetString(pathKeyName_ + "assetBundleFilePath", "");
  }
  if (!storedModule_.Usable()) prefs.SetString(pathKeyName_ + "scriptFilePath", "");

  // 7. The hand-over, to exactly one game.
  if (korvelEdition_) {
    co_await JudgeStoredBundle();
    HandOver();
  }

  // 8. The finishing step.
  platform::Task<> finishingStep = steps_.finishingStep();
  co_await finishingStep;
}

platform::Task<> KorvelFlow::JudgeStoredBundle() {
  // Judged already: when the bundle check opened it, or a download replaced it.
  if (stored_ != StoredVerdict::Unknown) co_return;
  stored_ = StoredVerdict::Unusable;
  if (!storedBundle_.Usable()) co_return;
  platform::Task<Opened> opening =
      OpenBundleFile(state_.assetBundleFilePath, platform::SignedBundleLimits(storedBundle_.record->size));
  Opened opened = co_await opening;
  std::unique_ptr<platform::AssetBundle> bundle = std::move(opened.bundle);
  if (!bundle) {
    GetEngine().GetLog().Error("stored asset bundle refused: " + opened.error);
    co_return;
  }
  if (Refused(*bundle, "stored")) co_return;
  stored_ = StoredVerdict::Usable;
  // Held for the finishing step, which hands the stored bundle to the game
  // when the flow fell back to it; released at the hand-over otherwise.
  state_.assetBundle = std::move(bundle);
}

void KorvelFlow::HandOver() {
  platform::Engine& engine = GetEngine();
  platform::Preferences& prefs = engine.GetPreferences();
  const bool usable = stored_ == StoredVerdict::Usable;
  // The loader's bundle goes, unless the finishing step is about to hand this
  // very file to the game (it would only open it again); the controller opens
  // the stored file itself.
  if (state_.assetBundle && !(usable && state_.loadGameFromLocalStoredAssetBundle)) {
    state_.assetBundle->Release();
    state_.assetBundle.reset();
  }
  status_.bundleOpen = state_.assetBundle != nullptr;
  status_.modulePath = state_.scriptFilePath;

  const bool localGame = steps_.hasLocalGame && steps_.hasLocalGame();
  if (usable || !localGame) {
    // One game: the bundle's, started by the controller attached here. A local
    // template asked for earlier (a refused download) would be a second one.
    if (!usable) engine.GetLog().Error("no usable asset bundle and no local game template: the game has no content");
    platform::SceneObject* holder = engine.GetScene().CreateObject(state_.devGameName);
    if (AttachController(*holder) || !localGame) {
      state_.useLocalGamePrefab = false;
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
  if (state_.assetBundle) {
    state_.assetBundle->Release();
    state_.assetBundle.reset();
  }
  status_.bundleOpen = false;
  state_.useLocalGamePrefab = true;
  state_.loadGameFromLocalStoredAssetBundle = state_.loadGameFromLocalStoredAssetBundle && !usable;
  prefs.SetString(pathKeyName_ + "assetBundleFilePath", "");
  status_.content = "built-in";
  status_.controllerSource = "built-in";
  engine.GetLog().Info("no usable asset bundle: the game starts from its built-in content and controller");
}

bool KorvelFlow::AttachController(platform::SceneObject& holder) {
  platform::Engine& engine = GetEngine();
  state_.assembly = LoadModule();
  status_.moduleLoaded = state_.assembly != nullptr;
  status_.moduleVerified = status_.moduleLoaded;
  const platform::ComponentType* type = state_.assembly ? state_.assembly->FindType(state_.devGameName) : nullptr;
  if (type && type->create) {
    // Content built from now on (the bundle's templates) makes the module's
    // own types, the ones its controller looks for.
    platform::RegisterModuleTypes(engine.Registry(), *state_.assembly);
    holder.AddComponent(type->create());
    status_.controllerSource = "module";
    status_.moduleVersion = storedModule_.Version();
    return true;
  }
  // Without a verified module the game still has to start: the controller
  // built into the program takes its place.
  if (std::unique_ptr<platform::Component> builtIn = engine.Registry().Create(state_.devGameName)) {
    holder.AddComponent(std::move(builtIn));
    status_.controllerSource = "built-in";
    engine.GetLog().Info(state_.assembly ? "code module has no " + state_.devGameName +
                                               " type: attaching the built-in game controller"
                                         : std::string("no verified code module: attaching the built-in game controller"));
    return true;
  }
  engine.GetLog().Error("no game controller type named " + state_.devGameName);
  return false;
}

platform::Task<std::shared_ptr<KorvelFlow::Downloaded>> KorvelFlow::DownloadRelease(ReleasePart part) {
  platform::Log& log = GetEngine().GetLog();
  const std::string what = part.what;
  const std::string kept = "; the stored " + what + " stays in use";
  if (Keys().empty()) {
    log.Error(what + " not downloaded: this build has no key to verify releases with");
    co_return nullptr;
  }
  // 1. The record, small and fetched first: nothing else is asked for unless it holds.
  platform::HttpRequest recordRequest;
  recordRequest.url = platform::ReleaseRecordUrl(part.url);
  recordRequest.limits = DownloadLimits(platform::kReleaseRecordMaxSize);
  Task<std::optional<platform::HttpResponse>> recordFetch = Fetch(std::move(recordRequest), 0.0f, part.what);
  const std::optional<platform::HttpResponse> recordAnswer = co_await recordFetch;
  if (!recordAnswer) co_return nullptr;
  NoteAbandoned(*recordAnswer, part.what);
  if (!recordAnswer->error.empty()) {
    log.Error(what + " not downloaded: its release record did not arrive (" + recordAnswer->error + ")" + kept);
    co_return nullptr;
  }
  const std::string recordText = recordAnswer->Text();
  const platform::RecordVerdict verdict = platform::VerifyReleaseRecord(recordText, Keys());
  if (!verdict.Ok()) {
    log.Error(what + " not downloaded: its release record is refused (" + verdict.message + ")" + kept);
    co_return nullptr;
  }
  const platform::ReleaseRecord& record = verdict.record;
  const std::int32_t storedVersion = part.stored->Version();
  const std::optional<std::int32_t> announced = part.announced;
  const platform::ReleaseRuling ruling =
      platform::JudgeRelease(record, part.kind, ReleaseGame(), storedVersion, announced);
  if (ruling != platform::ReleaseRuling::Take) {
    log.Error("downloaded " + platform::DescribeRuling(ruling, record, storedVersion, announced) + kept);
    co_return nullptr;
  }
  if (record.size > maxDownloadBytes_) {
    log.Error(what + " version " + std::to_string(record.version) + " not downloaded: its record gives " +
              std::to_string(record.size) + " bytes, more than the download limit of " +
              std::to_string(maxDownloadBytes_) + kept);
    co_return nullptr;
  }

  // 2. The file, into a temporary beside the stored one, hashed as it arrives
  // and cut as soon as it runs past the record's size.
  std::string error;
  if (!platform::EnsureFolder(state_.folderPath)) {
    log.Error(what + " not downloaded: cannot create folder " + state_.folderPath);
    co_return nullptr;
  }
  std::unique_ptr<DownloadFile> file = DownloadFile::Create(part.target, &error);
  if (!file) {
    log.Error(what + " not downloaded: " + error);
    co_return nullptr;
  }
  platform::HttpRequest fileRequest;
  fileRequest.url = part.url;
  fileRequest.limits = DownloadLimits(static_cast<std::size_t>(record.size));
  DownloadFile* into = file.get();
  fileRequest.sink = platform::HttpBodySink{[into](std::string_view piece) { return into->Write(piece); },
                                            [into] { return into->Room(); }};
  // The request is a step of this frame, which holds the file: stopping the
  // flow ends the request before the file it writes to goes.
  Task<std::optional<platform::HttpResponse>> fileFetch = Fetch(std::move(fileRequest), part.barEnd, part.what);
  const std::optional<platform::HttpResponse> fileAnswer = co_await fileFetch;
  if (!fileAnswer) co_return nullptr;
  NoteAbandoned(*fileAnswer, part.what);
  if (!fileAnswer->error.empty()) {
    log.Error("downloaded " + what + " not stored: " + fileAnswer->error + kept);
    co_return nullptr;
  }
  file->Finish();
  const platform::WaitUntil flushed{[&file] { return file->Finished(); }};
  co_await flushed;
  if (!file->Error().empty()) {
    log.Error("downloaded " + what + " not stored: " + file->Error() + kept);
    co_return nullptr;
  }
  if (!file->Matches(record)) {
    log.Error("downloaded " + what + " not stored: its " + std::to_string(file->Size()) +
              " bytes are not the file its record names (version " + std::to_string(record.version) + ", " +
              std::to_string(record.size) + " bytes, sha256 " + platform::Sha256Hex(record.sha256) + ")" + kept);
    co_return nullptr;
  }
  co_return std::make_shared<Downloaded>(Downloaded{record, recordText, std::move(file)});
}

platform::Task<bool> KorvelFlow::CommitRelease(std::shared_ptr<Downloaded> download, std::string target,
                                               const char* what) {
  struct Committed {
    bool stored = false;
    std::string why;
  };
  // The file first, then its record: until the record is written the old one
  // stays, which no longer matches, so an interrupted commit leaves a file
  // that counts as absent, never a wrong version.
  Task<Committed> committing = platform::OnWorker([download, target] {
    Committed c;
    c.stored = download->file->Commit(&c.why) &&
               platform::WriteFileAtomically(StoredRecordPath(target), download->recordText, &c.why);
    return c;
  });
  const Committed committed = co_await committing;
  if (!committed.stored) GetEngine().GetLog().Error(std::string(what) + " not stored: " + committed.why);
  co_return committed.stored;
}

platform::Task<> KorvelFlow::LoadAssetBundle() {
  platform::Engine& engine = GetEngine();
  Task<std::shared_ptr<Downloaded>> downloading = DownloadRelease(
      {platform::ReleaseKind::Bundle, state_.assetBundleURL, state_.newAssetBundleVersion, &storedBundle_,
       state_.assetBundleFilePath, 0.75f, "asset bundle"});
  const std::shared_ptr<Downloaded> download = co_await downloading;
  if (!download) co_return;
  const platform::ReleaseRecord record = download->record;

  // Opened only now that it is the file its record names, from the temporary.
  Task<Opened> opening = OpenBundleFile(download->file->Path(), platform::SignedBundleLimits(record.size));
  Opened opened = co_await opening;
  std::unique_ptr<platform::AssetBundle> bundle = std::move(opened.bundle);
  NoteBundle(bundle.get());
  if (!bundle) {
    // Not a bundle the game can open: nothing is written and the stored bundle stays in use.
    engine.GetLog().Error("downloaded asset bundle refused: " + opened.error);
    co_return;
  }
  // The gate before the store: a bundle the game cannot play is not kept, and
  // the stored one (judged at the hand-over) stays in use.
  if (Refused(*bundle, "downloaded")) co_return;
  // A game template that cannot be built is no game either.
  std::string error;
  if (!bundle->LoadTemplate(engine, state_.devGameName + "Game", &error)) {
    engine.GetLog().Error("downloaded asset bundle refused: " + error);
    co_return;
  }
  co_await platform::NextFrame{};
  steps_.setProgressTarget(0.75f);
  // Not stored: the old file and its record stay together.
  Task<bool> committing = CommitRelease(download, state_.assetBundleFilePath, "asset bundle");
  if (!co_await committing) co_return;
  storedBundle_ = StoredRelease{record, true, ""};
  engine.GetPreferences().SetInt(Key("assetBundleVersion"), record.version);
  state_.assetBundle = std::move(bundle);
  stored_ = StoredVerdict::Usable;
  state_.loadGameFromLocalStoredAssetBundle = false;
}

platform::Task<> KorvelFlow::LoadScript() {
  platform::Engine& engine = GetEngine();
  const float barStart = steps_.progressTarget ? steps_.progressTarget() : 0.0f;
  Task<std::shared_ptr<Downloaded>> downloading = DownloadRelease(
      {platform::ReleaseKind::Module, state_.scriptURL, state_.newScriptDLLVersion, &storedModule_,
       state_.scriptFilePath, barStart < 0.75f ? 0.75f : 0.9f, "code module"});
  const std::shared_ptr<Downloaded> download = co_await downloading;
  if (!download) co_return;
  const platform::ReleaseRecord record = download->record;
  engine.GetLog().Info("script DLL data received");
  engine.GetLog().Info("script DLL bytes " + std::to_string(record.size));

  // The module's own checks and the sealed copy, on a worker: the file is
  // read once more, and what is sealed is what was hashed and verified.
  struct Sealed {
    std::optional<platform::VerifiedModule> module;
    std::string why;
  };
  Task<Sealed> sealing = platform::OnWorker(
      [path = download->file->Path(), record, key = *modules_.Key(), abi = modules_.Abi(),
       source = state_.scriptFilePath] {
        Sealed s;
        const std::optional<std::string> bytes = platform::ReadWholeFile(path);
        if (!bytes || !platform::FileMatchesRecord(*bytes, record)) {
          s.why = "the downloaded file changed before it was checked";
          return s;
        }
        const platform::ModuleVerdict verdict = platform::VerifyModule(*bytes, key, abi);
        if (!verdict.Ok()) {
          s.why = verdict.message;
          return s;
        }
        s.module = platform::SealVerifiedModule(*bytes, source, &s.why);
        return s;
      });
  Sealed sealed = co_await sealing;
  // Loaded once from the sealed copy before it may replace the working module:
  // a signed file that does not load (not a library, another ABI) is not kept.
  if (!sealed.module || !modules_.LoadVerified(*sealed.module, engine.GetLog())) {
    engine.GetLog().Error("downloaded code module not stored (" +
                          (sealed.module ? std::string("it does not load") : sealed.why) +
                          "); the stored module stays in use");
    co_return;
  }
  // Not stored: the next start asks for this version again.
  Task<bool> committing = CommitRelease(download, state_.scriptFilePath, "code module");
  if (!co_await committing) co_return;
  storedModule_ = StoredRelease{record, true, ""};
  engine.GetLog().Info(state_.devGameName);
  engine.GetPreferences().SetInt(Key("scriptDLLVersion"), record.version);
}

}  // namespace tarvix::delivery
