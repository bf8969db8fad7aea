#include "services/test_ad_client.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/widgets/key_shortcut.h"
#include "services/measurement_protocol.h"

namespace tarvix::services {
namespace {

constexpr std::size_t kMaxTitleBytes = 80;
constexpr double kMinSeconds = 1.0;
constexpr double kMaxSeconds = 60.0;

}  // namespace

const char* AdStateName(AdState state) {
  switch (state) {
    case AdState::NotInitialised: return "not initialised";
    case AdState::Loading: return "loading";
    case AdState::Loaded: return "loaded";
    case AdState::Failed: return "failed";
    case AdState::Showing: return "showing";
    case AdState::Closed: return "closed";
  }
  return "?";
}

std::optional<VideoDescription> ParseVideoDescription(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value. That is not an object, so it is
  // refused by the same test as a wrong shape.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("title") || !doc["title"].is_string() || !doc.contains("duration") ||
      !doc["duration"].is_number()) {
    return std::nullopt;
  }
  const double seconds = doc["duration"].get<double>();
  // Comparisons with a NaN are false, so the clamp below would not bound it; non-finite values are
  // refused first.
  if (!std::isfinite(seconds)) return std::nullopt;
  VideoDescription video;
  video.title = doc["title"].get<std::string>();
  // Shown in the window: one line, and no longer than the overlay holds.
  std::replace_if(video.title.begin(), video.title.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
                  ' ');
  if (video.title.size() > kMaxTitleBytes) {
    // When byte 80 continues a character, the cut moves back to where that character starts: one
    // that fills bytes 78 to 80 is dropped whole and leaves 78 bytes.
    std::size_t cut = kMaxTitleBytes;
    while (cut > 0 && (static_cast<unsigned char>(video.title[cut]) & 0xc0) == 0x80) --cut;  // whole characters
    video.title.resize(cut);
  }
  // A duration of 0.2 becomes 1 second, and 600 becomes 60.
  video.seconds = std::clamp(seconds, kMinSeconds, kMaxSeconds);
  return video;
}

TestAdClient::TestAdClient(platform::Engine& engine, std::string endpoint, Transport* transport)
    : engine_(engine), endpoint_(std::move(endpoint)), transport_(transport) {}

void TestAdClient::Initialize(const std::string& appId) {
  appId_ = appId;
  initialised_ = true;
  engine_.GetLog().Info("ad client initialised for " + appId);
}

void TestAdClient::LoadAd(const platform_ext::AdRequest&, const std::string& adUnitId) {
  if (!initialised_) {
    engine_.GetLog().Error("rewarded video load before the ad client was initialised");
    return;
  }
  if (state_ == AdState::Showing) return;  // the next load follows the close
  ++requests_;
  // A new load outdates the one before it, whose answer may still arrive but then carries an old
  // number.
  ++generation_;
  adUnitId_ = adUnitId;
  state_ = AdState::Loading;
  // A negative time means that no built-in load is pending; Update tests for it.
  builtInReadyAt_ = -1.0;
  if (endpoint_.empty()) {
    builtInReadyAt_ = engine_.GetTime().realtimeSinceStartup + kBuiltInLoadDelay;
    return;
  }
  if (!transport_) {
    // No callback reports a failure; IsLoaded() just stays false.
    state_ = AdState::Failed;
    engine_.GetLog().Info("rewarded video failed to load: no network client");
    return;
  }
  ServiceRequest request;
  // An endpoint that already has a query is extended with '&', a plain one starts its query with
  // '?'.
  const char joiner = endpoint_.find('?') == std::string::npos ? '?' : '&';
  request.url = endpoint_ + joiner + "appId=" + FormEncode(appId_) + "&adUnitId=" + FormEncode(adUnitId);
  const std::uint64_t generation = generation_;
  transport_->Start(std::move(request), [this, generation](ServiceResponse response) {
    // Drops the answer to an outdated load, and also a second answer to the current one.
    if (generation != generation_ || state_ != AdState::Loading) return;
    std::optional<VideoDescription> video;
    if (response.Ok()) video = ParseVideoDescription(response.body);
    if (!video) {
      // Not retried: this run shows no video.
      state_ = AdState::Failed;
      engine_.GetLog().Info("rewarded video failed to load: " +
                            (response.Ok() ? std::string("not a video description") : response.error));
      return;
    }
    Loaded(std::move(*video));
  });
}

void TestAdClient::Loaded(VideoDescription video) {
  video_ = std::move(video);
  state_ = AdState::Loaded;
}

void TestAdClient::Show() {
  if (state_ != AdState::Loaded) return;
  const platform::SceneObject* overlayTemplate = engine_.Assets().FindTemplate(kOverlayTemplate);
  if (!overlayTemplate) {
    engine_.GetLog().Error(std::string("no template ") + kOverlayTemplate + ": the video cannot be shown");
    return;
  }
  platform::SceneObject* overlay = engine_.GetScene().Instantiate(*overlayTemplate);
  overlay_ = overlay;
  auto child = [overlay](std::string_view name) -> platform::SceneObject* {
    for (std::size_t i = 0; i < overlay->ChildCount(); ++i) {
      if (overlay->Child(i)->Name() == name) return overlay->Child(i);
    }
    return nullptr;
  };
  if (auto* o = child("Title"); o && o->GetComponent<platform::TextLabel>()) {
    o->GetComponent<platform::TextLabel>()->text = video_.title;
  }
  countdown_ = child("Countdown") ? child("Countdown")->GetComponent<platform::TextLabel>() : nullptr;
  progress_ = child("Progress") ? child("Progress")->GetComponent<platform::Image>() : nullptr;
  if (platform::SceneObject* bar = child("Progress")) AddTrack(*overlay, *bar);
  platform::SceneObject* close = child("CloseButton");
  closeButton_ = close ? close->GetComponent<platform::Button>() : nullptr;
  if (close) {
    close->SetActive(false);
    DrawAsRoundButton(*close);
  }
  if (platform::Button* button = closeButton_.Get()) {
    // The overlay dies with the close, and its button with it; the client outlives both.
    button->AddListener([this] { Close(); });
    // Escape closes it in a desktop window too, once it can be closed (the
    // button is shown only then); on Android Escape is the back key.
    if (!close->GetComponent<platform::KeyShortcut>()) close->AddComponent<platform::KeyShortcut>()->keys = {"Escape"};
  }
  remaining_ = video_.seconds;
  state_ = AdState::Showing;
  ++shown_;
  ShowCountdown();
}

// Gives the button only while it is visible, so callers get none during the countdown.
platform::Button* TestAdClient::CloseButton() const {
  platform::Button* button = closeButton_.Get();
  return button && button->Object().ActiveInHierarchy() ? button : nullptr;
}

void TestAdClient::AddTrack(platform::SceneObject& overlay, platform::SceneObject& bar) {
  // The whole length the bar fills, drawn under it: without it an empty bar
  // is nothing at all and a part-filled one has no end to run to. The bar
  // moves into the track, which takes its place.
  const platform::UiRect* barRect = bar.GetComponent<platform::UiRect>();
  if (!barRect) return;
  platform::SceneObject* track = engine_.GetScene().CreateObject("ProgressTrack", &overlay);
  track->SetLocalPosition(bar.LocalPosition());
  track->AddComponent<platform::UiRect>()->size = {barRect->size.x + 2 * kTrackRim, barRect->size.y + 2 * kTrackRim};
  track->AddComponent<platform::Image>()->colour = kTrackColour;
  bar.SetParent(track);
  bar.SetLocalPosition({});
}

void TestAdClient::DrawAsRoundButton(platform::SceneObject& close) {
  // The cross is drawn into the button's picture, as the pause button's bars
  // are, rather than set as a letter over it.
  const platform::Sprite* picture = engine_.Assets().FindSprite(kCloseSprite);
  platform::Image* image = close.GetComponent<platform::Image>();
  if (!picture || !image) return;
  image->sprite = picture;
  for (std::size_t i = 0; i < close.ChildCount(); ++i) {
    if (close.Child(i)->GetComponent<platform::TextLabel>()) close.Child(i)->SetActive(false);
  }
}

void TestAdClient::ShowCountdown() {
  const int seconds = static_cast<int>(std::ceil(remaining_));
  // No reward is given in this game: the text promises none.
  if (platform::TextLabel* label = countdown_.Get()) {
    label->text = remaining_ > 0.0 ? "Close in " + std::to_string(seconds) + " s" : "Thanks for watching";
  }
  if (platform::Image* bar = progress_.Get()) {
    bar->SetFillAmount(static_cast<float>(1.0 - remaining_ / std::max(video_.seconds, 1e-6)));
  }
  if (platform::Button* button = closeButton_.Get(); button && remaining_ <= 0.0) button->Object().SetActive(true);
}

void TestAdClient::Update() {
  if (state_ == AdState::Loading && builtInReadyAt_ >= 0.0 &&
      engine_.GetTime().realtimeSinceStartup >= builtInReadyAt_) {
    builtInReadyAt_ = -1.0;
    Loaded({"Test video", 5.0});
  }
  if (state_ != AdState::Showing) return;
  if (!overlay_.Get()) {
    // Someone removed the overlay: the video is over all the same.
    remaining_ = 0.0;
    // Close refuses while time remains, so the remainder is zeroed first; otherwise the state
    // would stay Showing and the closed handler would not run.
    Close();
    return;
  }
  // The video runs on real time: the game's time scale does not hold it.
  if (remaining_ > 0.0) {
    remaining_ = std::max(0.0, remaining_ - engine_.GetTime().unscaledDeltaTime);
    ShowCountdown();
  }
  // Tested after the countdown step, so the key works in the very frame the time runs out; earlier
  // presses have no effect.
  if (remaining_ <= 0.0 && engine_.GetInput().BackKeyDown()) Close();
}

void TestAdClient::Close() {
  if (state_ != AdState::Showing || remaining_ > 0.0) return;
  if (platform::SceneObject* overlay = overlay_.Get()) {
    // Hidden now, so the frame of the press draws the game under it;
    // destroyed at the end of the frame.
    overlay->SetActive(false);
    engine_.GetScene().Destroy(overlay);
  }
  overlay_ = {};
  countdown_ = {};
  progress_ = {};
  closeButton_ = {};
  state_ = AdState::Closed;
  if (closed_) closed_();
}

}  // namespace tarvix::services
