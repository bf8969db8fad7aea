/*
 * Builds three sections of the state dump from live objects and from the disk. The loader section
 * is read from the single loader instance, the preferences are parsed again from their file rather
 * than asked of the store, and the request list is copied from the HTTP client's history. Each
 * source may be absent, and its section is still written, as null, an empty object or an empty
 * array.
 */
#include "delivery/delivery_dump.h"

#include <cmath>

#include "delivery/game_downloader.h"
#include "platform/engine.h"
#include "platform/net/http_client.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"

namespace tarvix::delivery {
namespace {

using nlohmann::json;

// Keeps four decimals, so float noise does not show up as a change between dumps: 0.123456 becomes
// 1234.56, rounds to 1235 and comes out as 0.1235.
double Rounded(double v) { return std::round(v * 1e4) / 1e4; }

}  // namespace

void DumpDelivery(json& state, platform::Engine& engine) {
  json loader = nullptr;
  if (const GameDownloader* d = GameDownloader::instance.Get()) {
    const platform::CanvasGroup* group = d->loadingCanvasGroup.Get();
    const platform::SceneObject* canvas = d->loadingCanvasObject.Get();
    const platform::Image* fill = d->loadingBarFillAmountImage.Get();
    loader = {{"storePlatform", d->isTargetKorvelStore() ? "KorvelStore" : "GooglePlayStore"},
              {"devGameName", d->devGameName},
              {"isInternetConnectionAvailable", d->isInternetConnectionAvailable},
              {"useLocalGamePrefab", d->useLocalGamePrefab},
              {"loadGameFromLocalStoredAssetBundle", d->loadGameFromLocalStoredAssetBundle},
              {"hasMainJsonData", d->mainJsonData.has_value()},
              {"fillAmount", fill ? json(Rounded(fill->FillAmount())) : json(nullptr)},
              {"targetAmount", Rounded(d->loadingBarFillTargetAmount)},
              {"canvasAlpha", group ? json(Rounded(group->alpha)) : json(nullptr)},
              {"canvasActive", canvas != nullptr && canvas->ActiveSelf()}};
  }
  state["loader"] = loader;

  // The store as it lies on disk: every key of every kind, by key.
  json prefs = json::object();
  const std::optional<std::string> text = platform::ReadWholeFile(engine.GetPreferences().File());
  // Parsing with exceptions off turns malformed text into a discarded value, which is no object,
  // so a damaged file gives empty prefs instead of ending the dump.
  const json stored = text ? json::parse(*text, nullptr, false) : json();
  if (stored.is_object()) {
    for (const auto& [kind, section] : stored.items()) {
      if (!section.is_object()) continue;
      // The kinds are flattened into one object, so a key stored under two kinds keeps the value
      // of the kind visited last.
      for (const auto& [key, value] : section.items()) prefs[key] = value;
    }
  }
  state["prefs"] = prefs;

  json requests = json::array();
  if (const platform::HttpClient* http = engine.Http()) {
    for (const platform::HttpRecord& r : http->History()) {
      requests.push_back({{"time", Rounded(r.time)},
                          {"url", r.url},
                          {"status", r.status},
                          {"error", r.error},
                          {"bytes", r.bytes}});
    }
  }
  state["requests"] = requests;
}

}  // namespace tarvix::delivery
