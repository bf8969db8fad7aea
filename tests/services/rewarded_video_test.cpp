// Rewarded video on death: which deaths show a video, under the interval and
// ids the main document gives, in both editions.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "platform/widgets/key_shortcut.h"
#include "service_game.h"
#include "services/measurement_protocol.h"

namespace tarvix::test {
namespace {

using services::AdState;

// Plays `steps` and returns one letter a death: 'V' a video showed, '.' none.
// Steps: 'D' a death, 'C' the player closes the shown video (once it can be
// closed) and the next one loads, 'W' a second and a half passes.
std::string PlayDeaths(ServiceGame& g, std::string_view steps) {
  std::string shown;
  for (const char step : steps) {
    services::TestAdClient& ads = g.Services()->Ads();
    if (step == 'D') {
      // Shown() counts over the whole run, so only a rise across this death means that this death
      // opened a video.
      const int before = ads.Shown();
      g.Game().GameOver();
      g.Frames(1);
      shown += ads.Shown() > before ? 'V' : '.';
    } else if (step == 'C') {
      EXPECT_EQ(ads.State(), AdState::Showing) << "close without a video at step " << shown.size();
      // The button is null until the countdown ends. FramesUntil allows 10 s of virtual time,
      // enough for the 5 s of the built-in video.
      EXPECT_TRUE(g.FramesUntil([&] { return g.Game().AdCloseButton() != nullptr; }));
      // A failed EXPECT does not stop the test, so the pointer is checked again before use.
      if (platform::Button* close = g.Game().AdCloseButton()) {
        EXPECT_TRUE(close->Click());
      }
      g.Frames(1);
      // Without this wait the next death could come while the video is still loading and give '.'
      // for the wrong reason.
      EXPECT_TRUE(g.FramesUntil([&] { return ads.IsLoaded(); })) << "the next video loads after a close";
    } else if (step == 'W') {
      g.Seconds(1.5);
    }
  }
  return shown;
}

TEST(RewardedVideo, DeathsThatShowAVideo) {
  struct Case {
    const char* name;
    std::optional<std::string> mainData;
    std::optional<StorePlatform> edition;
    const char* steps;
    const char* shown;
    // The interval the game must hold after the steps; for an ignored value this is still 3.
    int interval;
  };
  // With interval 3 the videos fall on deaths 3 and 6. A chance missed because nothing was loaded
  // is not carried over: in "DDDDWDD" death 3 finds no video, death 4 shows none either, and the
  // next is death 6. Numeric text may have spaces round it, so " 2 " shows a video at deaths 2 and
  // 4.
  const Case cases[] = {
      {"interval 3, every load succeeds", std::nullopt, std::nullopt, "WDDDCDDDC", "..V..V", 3},
      {"not yet loaded at death 3", R"({"admobAppId": "x"})", std::nullopt, "DDDDWDD", ".....V", 3},
      {"interval 1", R"({"deathAdInterval": 1})", std::nullopt, "WDCDCD", "VVV", 1},
      {"interval as numeric text", R"({"deathAdInterval": " 2 "})", std::nullopt, "WDDCDD", ".V.V", 2},
      {"interval false keeps 3", R"({"deathAdInterval": false})", std::nullopt, "WDDDC", "..V", 3},
      {"interval as empty text keeps 3", R"({"deathAdInterval": ""})", std::nullopt, "WDDDC", "..V", 3},
      {"interval 0 keeps 3", R"({"deathAdInterval": 0})", std::nullopt, "WDDDC", "..V", 3},
      {"interval below 0 keeps 3", R"({"deathAdInterval": -2})", std::nullopt, "WDDDC", "..V", 3},
      {"KorvelStore counts deaths, never requests", std::nullopt, StorePlatform::KorvelStore, "WDDDWDDD", "......", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceGameOptions options = ServiceGameOptions::With(c.mainData);
    options.edition = c.edition;
    ServiceGame g(options);
    const bool korvel = c.edition == StorePlatform::KorvelStore;
    // PlayDeaths needs the ad client, which does not exist in this edition, so six deaths are
    // called directly. Deaths are still counted, and the dump still has its ads section.
    if (korvel) {
      EXPECT_EQ(g.Services(), nullptr) << "no client is ever made";
      for (int i = 0; i < 6; ++i) g.Game().GameOver();
      EXPECT_EQ(g.Game().NumOfDeaths(), 6);
      const json dump = g.Dump();
      EXPECT_EQ(dump["ads"]["state"], "not initialised");
      EXPECT_EQ(dump["ads"]["requests"], 0);
      continue;
    }
    // PlayDeaths dereferences the services, so a null here must end the test.
    ASSERT_NE(g.Services(), nullptr);
    EXPECT_EQ(PlayDeaths(g, c.steps), c.shown);
    EXPECT_EQ(g.Game().DeathAdInterval(), c.interval);
  }
}

TEST(RewardedVideo, TheAdUnitIdFallsBackToTheDefaultAndAnIgnoredIntervalIsLogged) {
  struct Case {
    const char* mainData;
    const char* adUnitId;
  };
  // Empty text and null both count as no id; the last case shows that a real id is used as given.
  const Case cases[] = {
      {R"({"admobAdId": ""})", TARVIX_TEST_DEFAULT_AD_UNIT_ID},
      {R"({"admobAdId": null})", TARVIX_TEST_DEFAULT_AD_UNIT_ID},
      {R"({"admobAdId": "ca-app-pub-1234567890123456/1234567890"})", "ca-app-pub-1234567890123456/1234567890"},
  };
  for (const Case& c : cases) {
    ServiceGame g(ServiceGameOptions::With(c.mainData));
    EXPECT_EQ(g.Services()->Ads().LastAdUnitId(), c.adUnitId) << c.mainData;
  }
  ServiceGame g(ServiceGameOptions::With(R"({"deathAdInterval": 0})"));
  bool logged = false;
  // Other lines may surround it, so the whole history is searched, but the line itself must match
  // word for word.
  for (const auto& line : g.Engine().GetLog().History()) {
    logged |= line.text == "deathAdInterval 0 ignored, keeping 3: the interval must be at least 1";
  }
  EXPECT_TRUE(logged);
}

// With a video loaded and an interval of 1, one death shows it.
void DieWithAVideoReady(ServiceGame& g) {
  services::TestAdClient& ads = g.Services()->Ads();
  // An ASSERT leaves only this helper, not the test, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(g.FramesUntil([&] { return ads.IsLoaded(); }));
  g.Game().GameOver();
  g.Frames(1);
  ASSERT_EQ(ads.State(), AdState::Showing);
}

// The overlay is the game's own widgets above the game-over panel; it counts
// down on real time and closes on the back key only once the countdown is over.
TEST(RewardedVideo, TheOverlayCountsDownThenClosesOnTheBackKey) {
  ServiceGame g(ServiceGameOptions::With(R"({"deathAdInterval": 1})"));
  ASSERT_NO_FATAL_FAILURE(DieWithAVideoReady(g));
  services::TestAdClient& ads = g.Services()->Ads();
  const platform::SceneObject* overlay = g.Engine().GetScene().Find("AdOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(Tarvix::IsOpen(g.Game().gameOverPanel)) << "the game does not wait for the video";
  const auto* title = overlay->ChildAt("1")->GetComponent<platform::TextLabel>();
  const auto* countdown = overlay->ChildAt("2")->GetComponent<platform::TextLabel>();
  EXPECT_EQ(title->text, "Test video");
  EXPECT_EQ(countdown->text, "Close in 5 s");
  EXPECT_EQ(g.Game().AdCloseButton(), nullptr) << "no close button before the countdown ends";
  // The bar runs along a track that shows its whole length, and the close
  // button's cross is its picture, as the other round buttons' icons are.
  const platform::SceneObject* track = overlay->ChildAt("4");
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->ChildAt("0"), nullptr);
  EXPECT_EQ(track->Name(), "ProgressTrack");
  EXPECT_EQ(track->ChildAt("0")->Name(), "Progress");
  EXPECT_GT(track->GetComponent<platform::UiRect>()->size.x, track->ChildAt("0")->GetComponent<platform::UiRect>()->size.x);
  const platform::SceneObject* close = overlay->ChildAt("3");
  EXPECT_EQ(close->GetComponent<platform::Image>()->sprite, g.Engine().Assets().FindSprite("close button"));

  // Game time stopped does not hold the video.
  g.Engine().GetTime().timeScale = 0.0f;
  g.Backend().Push({platform::InputEventType::BackKey, {}});
  g.Seconds(2.0);
  EXPECT_EQ(ads.State(), AdState::Showing) << "the back key does nothing before the countdown ends";
  EXPECT_EQ(countdown->text, "Close in 3 s");
  g.Seconds(3.1);
  EXPECT_EQ(countdown->text, "Thanks for watching") << "no reward is promised: none is given";
  ASSERT_NE(g.Game().AdCloseButton(), nullptr);
  EXPECT_TRUE(g.Game().VideoShowing());
  g.Backend().Push({platform::InputEventType::BackKey, {}});
  g.Frames(2);
  EXPECT_EQ(ads.State(), AdState::Loading) << "closing requests the next video";
  EXPECT_EQ(g.Engine().GetScene().Find("AdOverlay"), nullptr);
  const json dump = g.Dump();
  EXPECT_EQ(dump["ads"], (json{{"state", "loading"}, {"requests", 2}, {"shown", 1}, {"deathAdInterval", 1}}));
}

// In a desktop window Escape does what the close button does, once it shows.
TEST(RewardedVideo, EscapeClosesTheOverlayOnlyOnceItCanBeClosed) {
  ServiceGame g(ServiceGameOptions::With(R"({"deathAdInterval": 1})"));
  ASSERT_NO_FATAL_FAILURE(DieWithAVideoReady(g));
  EXPECT_FALSE(platform::PressKeyShortcut(g.Engine().GetScene(), "Escape")) << "not before the countdown ends";
  g.Seconds(5.1);
  EXPECT_TRUE(platform::PressKeyShortcut(g.Engine().GetScene(), "Escape"));
  g.Frames(2);
  EXPECT_FALSE(g.Game().VideoShowing());
  EXPECT_EQ(g.Engine().GetScene().Find("AdOverlay"), nullptr);
}


// The ad endpoint on loopback: it describes the video, fails, or answers late.
TEST(RewardedVideo, TheAdEndpointDescribesTheVideoFailsItForTheRunOrAnswersLate) {
  struct Case {
    const char* name;
    int status;
    const char* answer;
    bool held;  // the answer waits until the third death is over
    const char* steps;
    const char* shown;
    const char* state;
  };
  // In the late case the interval stays 3. The first three deaths pass with the answer held, 'R'
  // lets it in, and death 6 shows the video, which is still open at the end.
  const Case cases[] = {
      {"a description", 200, R"({"title": "Loopback video", "duration": 2})", false, "DCDC", "VV", "loaded"},
      {"an error status", 500, R"({"title": "x", "duration": 2})", false, "DDD", "...", "failed"},
      {"not a description", 200, R"({"title": 5})", false, "DDD", "...", "failed"},
      {"late: not loaded at death 3", 200, R"({"title": "Late", "duration": 1})", true, "DDDRDDD", ".....V",
       "showing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the game so that it is destroyed after it: the server is still there while
    // the game shuts down.
    LoopbackServer endpoint;
    endpoint.status = c.status;
    endpoint.SetAnswer(c.answer);
    // Status, answer and hold must be set before the game is built, because the first request goes
    // out during its start-up.
    if (c.held) endpoint.Hold();
    services::ServiceSettings settings;
    settings.adEndpoint = endpoint.Url("/video");
    ServiceGame g(ServiceGameOptions::With(c.held ? "{}" : R"({"deathAdInterval": 1})", settings));
    services::TestAdClient& ads = g.Services()->Ads();
    // A held answer cannot arrive before 'R', so waiting here would only run into the time limit.
    if (!c.held) {
      ASSERT_TRUE(g.FramesUntilAnswered([&] { return ads.State() != AdState::Loading; }));
    }
    std::string shown;
    for (const char step : std::string_view(c.steps)) {
      if (step == 'R') {
        endpoint.Release();
        ASSERT_TRUE(g.FramesUntilAnswered([&] { return ads.IsLoaded(); }));
      } else if (step == 'C') {
        // The condition does the work itself: each frame it looks for the button and clicks it
        // once it exists. The && keeps a null button from being used.
        ASSERT_TRUE(g.FramesUntilAnswered([&] { return ads.CloseButton() && ads.CloseButton()->Click(); }));
        EXPECT_FALSE(g.Game().VideoShowing());
        ASSERT_TRUE(g.FramesUntilAnswered([&] { return ads.IsLoaded(); }));
      } else {
        const int before = ads.Shown();
        g.Game().GameOver();
        g.Frames(1);
        shown += ads.Shown() > before ? 'V' : '.';
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(services::AdStateName(ads.State()), std::string(c.state));
    const std::vector<std::string> targets = endpoint.Targets();
    ASSERT_FALSE(targets.empty());
    // The first request carries both default ids, the unit id form-encoded because it stands in a
    // query.
    EXPECT_EQ(targets.front(), "/video?appId=" + std::string(TARVIX_TEST_DEFAULT_AD_APP_ID) +
                                   "&adUnitId=" + services::FormEncode(TARVIX_TEST_DEFAULT_AD_UNIT_ID));
    if (std::string_view(c.state) == "failed") {
      EXPECT_EQ(targets.size(), 1u) << "a failed load is not retried";
    }
  }
}

}  // namespace
}  // namespace tarvix::test

namespace tarvix::services {
namespace {

// Network text shown in the window: one line, cut to what the overlay holds
// (on a character boundary), and a duration the player can wait out.
TEST(RewardedVideo, AVideoDescriptionFromTheNetworkIsBoundedBeforeItShows) {
  // The title is 79 one-byte letters, then a two-byte one. A cut at 80 bytes would leave half a
  // letter, so that letter is dropped whole and 79 bytes remain.
  const std::string longTitle = std::string(79, 'a') + "\xc3\xa4" + "tail";  // the 2-byte letter straddles the cut
  // Durations are brought into 1 to 60 s: 100000 gives 60 and -3 gives 1. A duration given as text
  // or a missing title rejects the whole description.
  const struct {
    std::string text;
    // None means the text must be rejected; seconds is then not compared.
    std::optional<std::string> title;
    double seconds;
  } cases[] = {
      {R"({"title": "Line\none", "duration": 4.5})", "Line one", 4.5},
      {R"({"title": ")" + longTitle + R"(", "duration": 5})", std::string(79, 'a'), 5},
      {R"({"title": "t", "duration": 100000})", "t", 60},
      {R"({"title": "t", "duration": -3})", "t", 1},
      {R"({"title": "t", "duration": "5"})", std::nullopt, 0},
      {R"({"duration": 5})", std::nullopt, 0},
      {"not json", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const std::optional<VideoDescription> video = ParseVideoDescription(c.text);
    ASSERT_EQ(video.has_value(), c.title.has_value()) << c.text;
    if (!video) continue;
    EXPECT_EQ(video->title, *c.title) << c.text;
    EXPECT_DOUBLE_EQ(video->seconds, c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace tarvix::services
