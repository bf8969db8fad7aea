// The desktop and test ad client. It follows the mobile ad SDKs' lifecycle:
// initialise, load, is loaded, show, closed. A video description comes from the
// ad endpoint over HTTP, or, with no endpoint, a built-in test video is ready a
// moment after the load. A shown video is a full-screen overlay of the game's
// own widgets: a title, a countdown over a progress bar on its track, and a
// close button once it has run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/core/scene_object.h"
#include "platform/widgets/ui.h"
#include "services/service_faces.h"
#include "services/transport.h"

namespace tarvix::platform {
class Engine;
}

namespace tarvix::services {

enum class AdState { NotInitialised, Loading, Loaded, Failed, Showing, Closed };
const char* AdStateName(AdState state);

struct VideoDescription {
  std::string title;
  double seconds = 0.0;  // how long it runs before it can be closed
};

// A video description from the ad endpoint's JSON: {"title": text, "duration": seconds}.
// None when the text is not one; the title is cut and the duration clamped to sane bounds.
std::optional<VideoDescription> ParseVideoDescription(std::string_view text);

class TestAdClient : public platform_ext::MobileAds, public platform_ext::RewardedVideoAd {
 public:
  static constexpr double kBuiltInLoadDelay = 1.0;  // seconds of real time
  static constexpr const char* kOverlayTemplate = "AdOverlay";
  static constexpr const char* kCloseSprite = "close button";

  TestAdClient(platform::Engine& engine, std::string endpoint, Transport* transport);

  void Initialize(const std::string& appId) override;
  platform_ext::RewardedVideoAd& RewardBasedVideo() override { return *this; }

  void LoadAd(const platform_ext::AdRequest& request, const std::string& adUnitId) override;
  bool IsLoaded() const override { return state_ == AdState::Loaded; }
  void Show() override;
  void SetClosedHandler(std::function<void()> handler) override { closed_ = std::move(handler); }
  bool IsShowing() const override { return state_ == AdState::Showing; }
  platform::Button* CloseButton() const override;

  // Once a frame: finishes the built-in load, runs the countdown, takes the back key.
  void Update();
  // The player dismissed the video (the close button, Escape or the back key once it can be closed).
  void Close();

  AdState State() const { return state_; }
  int Requests() const { return requests_; }
  int Shown() const { return shown_; }
  const std::string& LastAdUnitId() const { return adUnitId_; }

 private:
  static constexpr float kTrackRim = 6.0f;  // canvas units of track around the bar
  static constexpr std::uint32_t kTrackColour = 0x1e293bffu;

  void Loaded(VideoDescription video);
  void AddTrack(platform::SceneObject& overlay, platform::SceneObject& bar);
  void DrawAsRoundButton(platform::SceneObject& close);
  void ShowCountdown();

  platform::Engine& engine_;
  std::string endpoint_;
  Transport* transport_;
  std::function<void()> closed_;
  std::string appId_;
  std::string adUnitId_;
  bool initialised_ = false;
  AdState state_ = AdState::NotInitialised;
  std::uint64_t generation_ = 0;  // the load whose answer counts
  double builtInReadyAt_ = -1.0;
  VideoDescription video_;
  double remaining_ = 0.0;
  platform::ObjectRef overlay_;
  platform::Ref<platform::TextLabel> countdown_;
  platform::Ref<platform::Image> progress_;
  platform::Ref<platform::Button> closeButton_;
  int requests_ = 0;
  int shown_ = 0;
};

}  // namespace tarvix::services
