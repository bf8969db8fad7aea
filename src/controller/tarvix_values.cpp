// Game values: the names derived from the game name, the local default values
// document and the cached one. Of the values the game takes the points per line.
#include <filesystem>

#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/net/http_client.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"
#include "platform/storage/safe_name.h"

namespace tarvix {
namespace {

// The values section in force: the top-level member named by "Info" -> "Type".
platform::Json SectionOf(const platform::Json& document) {
  return document[document["Info"]["Type"].Text().value_or(std::string())];
}

// A document names its values section: without it nothing can be taken from it.
bool NamesItsSection(const platform::Json& document) {
  return document["Info"].IsObject() && document["Info"]["Type"].Text().has_value();
}

// "Info" -> "Version": a number, or a text holding one, from 0 to 2^31-1,
// truncated toward zero. Anything else counts as no version (0): one document
// saying 1e300 would otherwise pin the stored version where no later one is newer.
int VersionOf(const platform::Json& document, std::string_view what, platform::Log& log) {
  const platform::Json version = document["Info"]["Version"];
  if (version.IsMissing() || version.IsNull()) return 0;
  const double number = version.Number();
  if ((!version.IsNumber() && !version.IsString()) || !(number >= 0.0 && number < 2147483648.0)) {
    log.Error("the version of " + std::string(what) + " is not a whole number from 0 to 2147483647 (" +
              version.Dump() + "); it counts as none");
    return 0;
  }
  return static_cast<int>(number);
}

}  // namespace

void Tarvix::SetStringsFromMainJsonAndLoadPrefs() {
  if (mainJsonData) {
    const platform::Json mainData = (*mainJsonData)["mainData"];
    gameTitle = mainData["gameTitle"].Text();
    devGameName = mainData["devGameName"].Text();
    // The name becomes part of folder, file and key names: a name that could
    // step out of the data folder is refused and the built-in one kept.
    // An empty name is allowed: the names are then the suffixes alone.
    if (devGameName && !devGameName->empty() && !platform::IsSafeName(*devGameName)) {
      GetEngine().GetLog().Error("devGameName from the main document is not a plain name; keeping Tarvix");
      devGameName = "Tarvix";
    }
  }
  gameFolderName = Named("Data");
  gameValuesFileName = Named("GameValues.json");
  soundStringPrefs = Named("Sounds");
  gameValuesVersionPrefs = Named("GameValuesVersion");
}

void Tarvix::LoadLocalGameValues() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  platform::Preferences& prefs = engine.GetPreferences();

  std::optional<platform::Json> local =
      localJsonGameValuesText ? platform::Json::Parse(localJsonGameValuesText->text) : std::nullopt;
  if (!local) {
    log.Error("the local game values document is missing or not valid JSON");
    return;
  }
  const int localVersion = VersionOf(*local, "the local game values document", log);
  gameValuesData = SectionOf(*local);
  log.Info((*gameValuesData)["ScoreValues"].Dump());
  points = (*gameValuesData)["ScoreValues"].Int();
  if (prefs.GetInt(gameValuesVersionPrefs) < localVersion) prefs.SetInt(gameValuesVersionPrefs, localVersion);

  const std::filesystem::path cached =
      std::filesystem::path(engine.DataFolder()) / gameFolderName / gameValuesFileName;
  if (!platform::FileExists(cached)) return;
  std::optional<std::string> text = platform::ReadWholeFile(cached);
  std::optional<platform::Json> document = text ? platform::Json::Parse(*text) : std::nullopt;
  if (!document) {
    // The local values stay in force; the next newer download replaces the file.
    log.Error("the cached game values file cannot be read; keeping the local values");
    return;
  }
  const int cachedVersion = VersionOf(*document, "the cached game values file", log);
  if (cachedVersion <= prefs.GetInt(gameValuesVersionPrefs)) return;
  gameValuesData = SectionOf(*document);
  points = (*gameValuesData)["ScoreValues"].Int();
  prefs.SetInt(gameValuesVersionPrefs, cachedVersion);
}

void Tarvix::LoadStoredGameValues() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  platform::Preferences& prefs = engine.GetPreferences();

  // Scene binding gave the bundle's document, or none when the bundle has
  // none; without a bundle it is the scene content's, the built-in one.
  const bool fromBundle = mainAssetBundle && localJsonGameValuesText;
  const platform::TextAsset* content =
      localJsonGameValuesText ? localJsonGameValuesText : engine.Assets().FindText("TarvixGameValues.json");
  std::optional<platform::Json> local = content ? platform::Json::Parse(content->text) : std::nullopt;
  if (local && !NamesItsSection(*local)) local.reset();
  const int localVersion = local ? VersionOf(*local, "the content's game values document", log) : 0;

  // The cached file is the last download that was newer than anything before:
  // it stands in for this run's download until that arrives, unless it is
  // older than the content's own document.
  std::optional<platform::Json> cached;
  const std::filesystem::path cachedPath =
      std::filesystem::path(engine.DataFolder()) / gameFolderName / gameValuesFileName;
  if (platform::FileExists(cachedPath)) {
    std::optional<std::string> text = platform::ReadWholeFile(cachedPath);
    cached = text ? platform::Json::Parse(*text) : std::nullopt;
    if (!cached || !NamesItsSection(*cached)) {
      log.Error("the cached game values file cannot be read; it is not used");
      cached.reset();
    }
  }
  const int cachedVersion = cached ? VersionOf(*cached, "the cached game values file", log) : 0;

  const platform::Json* chosen = nullptr;
  int version = 0;
  std::string source;
  if (cached && (!local || cachedVersion >= localVersion)) {
    chosen = &*cached;
    version = cachedVersion;
    source = "the cached file";
  } else if (local) {
    chosen = &*local;
    version = localVersion;
    source = fromBundle ? "the asset bundle" : "the built-in document";
  } else {
    log.Error("no game values document: neither a cached file, the asset bundle nor the built-in content has one");
    return;
  }
  gameValuesData = SectionOf(*chosen);
  points = (*gameValuesData)["ScoreValues"].Int();
  log.Info("game values from " + source + ": ScoreValues " + (*gameValuesData)["ScoreValues"].Dump());
  if (prefs.GetInt(gameValuesVersionPrefs) < version) prefs.SetInt(gameValuesVersionPrefs, version);
}

platform::Routine Tarvix::GetGameValues() {
  platform::Engine& engine = GetEngine();
  platform::Log& log = engine.GetLog();
  if (!mainJsonData) co_return;
  const std::optional<std::string> url = (*mainJsonData)["mainData"]["gameValuesUrl"].Text();
  // One character cannot be an address.
  if (!url || url->size() < 2) co_return;
  log.Info("Downloaded GameValues");
  log.Info(*url);
  platform::HttpClient* http = engine.Http();
  if (!http) {
    log.Error("no HTTP client: the game values are not downloaded");
    co_return;
  }
  const platform::HttpResponse response = co_await http->Get(*url);
  if (!response.Ok()) {
    log.Error("game values request failed: " + response.error);
    co_return;
  }
  const std::string text = response.Text();
  log.Info(text);
  const std::optional<platform::Json> document = platform::Json::Parse(text);
  if (!document || !(*document)["Info"].IsObject() || !(*document)["Info"]["Type"].Text()) {
    log.Error("the downloaded game values document has no Info and Info Type; nothing changes");
    co_return;
  }
  log.Info(document->Dump());
  const int version = VersionOf(*document, "the downloaded game values document", log);
  // A document that was received and read takes effect for the rest of the
  // run, also when it is not newer than the stored one.
  gameValuesData = SectionOf(*document);
  log.Info((*gameValuesData)["ScoreValues"].Dump());
  points = (*gameValuesData)["ScoreValues"].Int();

  platform::Preferences& prefs = engine.GetPreferences();
  if (version <= prefs.GetInt(gameValuesVersionPrefs)) co_return;
  const std::filesystem::path folder = std::filesystem::path(engine.DataFolder()) / gameFolderName;
  std::string error;
  if (!platform::EnsureFolder(folder) || !platform::WriteFileAtomically(folder / gameValuesFileName, text, &error)) {
    // The version is raised only with the file in place, so a later start never
    // trusts a version whose document it does not hold.
    log.Error("the game values file cannot be written: " + (error.empty() ? folder.string() : error));
    co_return;
  }
  prefs.SetInt(gameValuesVersionPrefs, version);
}

void Tarvix::GetCurrentSoundStateFromPrefs() {
  currentSoundState = GetEngine().GetPreferences().GetInt(soundStringPrefs);
}

}  // namespace tarvix
