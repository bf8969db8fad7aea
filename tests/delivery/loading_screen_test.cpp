// The loading screen: its fill bar follows the progress target, resyncs from
// the progress key about once a second, hides once, and survives a restart of
// the loader; a second loader goes away without a trace.
#include <gtest/gtest.h>

#include <limits>

#include "../platform/net/test_server.h"
#include "loader_run.h"
#include "platform/core/scene.h"
#include "player_moves.h"

namespace tarvix::test {
namespace {

using delivery::GameDownloader;

struct LoadingScreenTest : ::testing::Test {
  TempFolder folder;
  LoaderRun run{folder.Path()};
  GameDownloader& Loader() { return *run.Loader(); }
  float Fill() { return Loader().loadingBarFillAmountImage->FillAmount(); }
  float Alpha() { return Loader().loadingCanvasGroup->alpha; }
  bool Shown() { return Loader().loadingCanvasObject->ActiveSelf(); }
};

TEST_F(LoadingScreenTest, TheBarFillsOnceTheGameReportsReadyAndHidesOnce) {
  run.Frames(1);
  ASSERT_NE(Loader().loadingBarFillAmountImage.Get(), nullptr) << "the fill bar sits at child path 1/0/1";
  EXPECT_EQ(Loader().loadingBarFillAmountImage->Object().Name(), "Fill");
  EXPECT_EQ(Fill(), 0.0f);
  // No document, so no head start: the game reports ready in the frame it is
  // dealt, by calling the loader, and the bar (5 a second) is full within 0.2 s.
  ASSERT_TRUE(run.RunUntil([&] { return run.Game() && run.Game()->session.blocksSpawned; }));
  EXPECT_EQ(Loader().loadingBarFillTargetAmount, 1.0f);
  EXPECT_FALSE(run.host->Preferences().HasKey("TarvixLoadingBarFillAmount"))
      << "the bar's progress stays out of the preference file";
  ASSERT_TRUE(run.RunUntil([&] { return Fill() == 1.0f; }, 0.25));
  ASSERT_TRUE(run.RunUntil([&] { return !Shown(); }, 0.3));
  EXPECT_EQ(Alpha(), 0.0f);
  // Gone for good, the screen keeps no routine waking every frame: an idle
  // home screen can sleep until its next event.
  run.Frames(2);
  EXPECT_NE(run.Engine().Routines().EarliestWake(), -std::numeric_limits<double>::infinity());

  // Brought back by hand, the screen is not hidden a second time by the same fill routine.
  Loader().loadingCanvasObject->SetActive(true);
  Loader().loadingCanvasGroup->alpha = 1.0f;
  run.Frames(180);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Alpha(), 1.0f);
}

// A local game that never reports: the bar waits at 0.75 under the shown
// screen, and a value stored under the progress key is taken at the next
// resync (a little after 1 s), clamped to 1, and the hide follows.
TEST(LoadingScreenResync, AValueUnderTheProgressKeyIsTakenClampedAndHides) {
  for (const float stored : {1.0f, 2.5f}) {
    SCOPED_TRACE(stored);
    TempFolder folder;
    LoaderRun run(folder.Path());
    GameDownloader& loader = *run.Loader();
    loader.GamePrefab = run.Engine().GetScene().CreateTemplate("SilentGame");
    const auto fill = [&] { return loader.loadingBarFillAmountImage->FillAmount(); };
    run.Frames(4);
    EXPECT_EQ(loader.loadingBarFillTargetAmount, 0.75f);
    EXPECT_GT(fill(), 0.0f);
    EXPECT_LT(fill(), 0.75f);
    EXPECT_GT(loader.loadingCanvasGroup->alpha, 0.0f) << "the show fade has begun";
    run.Frames(15);
    EXPECT_EQ(fill(), 0.75f);
    EXPECT_EQ(loader.loadingCanvasGroup->alpha, 1.0f);
    EXPECT_EQ(run.Game(), nullptr);

    run.host->Preferences().SetFloat("TarvixLoadingBarFillAmount", stored);
    ASSERT_TRUE(run.RunUntil([&] { return fill() == 1.0f; }, 2.0));
    EXPECT_GT(run.Time(), 1.0);
    EXPECT_LT(run.Time(), 1.1);
    EXPECT_EQ(loader.loadingBarFillTargetAmount, 1.0f);
    EXPECT_TRUE(run.RunUntil([&] { return !loader.loadingCanvasObject->ActiveSelf(); }, 0.3));
  }
}

// Offline, with a cached document that names another game or none: the game
// reports ready to the loader itself, so the screen hides whatever name keys
// the game's own preferences, and the game takes a drag and scores its clear.
TEST(LoadingScreenHides, WhateverGameTheCachedDocumentNames) {
  struct Case {
    const char* name;
    StorePlatform edition;
    std::string cached;
  };
  const Case cases[] = {
      {"another game", StorePlatform::GooglePlayStore, R"({"mainData":{"devGameName":"Other"}})"},
      {"no game name", StorePlatform::GooglePlayStore, R"({"mainData":{"gameTitle":"Nameless"}})"},
      {"another game, KorvelStore", StorePlatform::KorvelStore, R"({"mainData":{"devGameName":"Other"}})"},
  };
  int closedPort = 0;
  {
    TestServer closed;
    closed.Start();
    closedPort = closed.Port();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    platform::Preferences(folder.Path() / "preferences.json").SetString("TarvixmainJsonDataText", c.cached);
    app::HostOptions options;
    options.edition = c.edition;
    options.mainUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/main.json";
    LoaderRun run(folder.Path(), options);
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }, 5.0)) << "the loading screen is still up at " << run.Time();
    EXPECT_FALSE(run.InFlight());
    const ClearResult clear = ClearRowsWithTheFirstBlock(run);
    EXPECT_TRUE(clear.landed) << "the drop did not land";
    EXPECT_GT(clear.points, 0);
    EXPECT_EQ(clear.score, clear.lines * clear.lines * clear.points);
  }
}

TEST_F(LoadingScreenTest, ASecondLoaderIsDestroyedWithoutAScreenOrAFlow) {
  run.Frames(2);
  GameDownloader* first = run.Loader();
  platform::Scene& scene = run.Engine().GetScene();
  platform::SceneObject* second = scene.Instantiate(*run.Engine().Assets().FindTemplate("GameDownloader"));
  const platform::ObjectRef secondRef(second);
  const std::size_t requests = run.host->Http().History().size();
  run.Frames(2);
  EXPECT_TRUE(secondRef.IsNone());
  EXPECT_EQ(run.Loader(), first);
  EXPECT_EQ(run.host->Http().History().size(), requests);
  int canvases = 0;
  for (const auto& root : scene.Roots()) canvases += root->Name() == "GameDownloader";
  EXPECT_EQ(canvases, 1);
  EXPECT_TRUE(run.RunUntil([&] { return run.AtHome(); }));
}

TEST_F(LoadingScreenTest, SetupGameDownloaderValuesReusesTheScreenAndRestartsTheBarFromZero) {
  ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }));
  const platform::ObjectRef canvas = Loader().loadingCanvasObject;
  const platform::ObjectRef events = Loader().eventSystemObject;
  const std::size_t children = Loader().Object().ChildCount();
  Loader().SetupGameDownloaderValues();
  EXPECT_EQ(Loader().loadingCanvasObject, canvas);
  EXPECT_EQ(Loader().eventSystemObject, events);
  EXPECT_EQ(Loader().Object().ChildCount(), children);
  EXPECT_EQ(Loader().loadingBarFillTargetAmount, 0.0f);
  EXPECT_EQ(run.host->Preferences().GetFloat("TarvixLoadingBarFillAmount"), 0.0f);
  EXPECT_FALSE(Shown()) << "a hidden screen is not reactivated";
  run.Frames(1);
  EXPECT_LT(Fill(), 1.0f) << "the bar moves back toward the new target";
}

TEST(LoaderEditions, KorvelStartsFromStoredDataAndAMissingTemplateStopsAtZero) {
  {
    TempFolder folder;
    app::HostOptions options;
    options.edition = StorePlatform::KorvelStore;
    options.mainUrl = "http://127.0.0.1:1/never.json";
    LoaderRun run(folder.Path(), options);
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }));
    // Only the main document is asked for; it fails, so nothing else is.
    ASSERT_EQ(run.host->Http().History().size(), 1u);
    EXPECT_FALSE(run.host->Http().History().front().error.empty());
    EXPECT_FALSE(run.Game()->isGooglePlayStoreVersion);
  }
  {
    TempFolder folder;
    LoaderRun run(folder.Path());
    run.Loader()->GamePrefab = nullptr;
    run.Frames(120);
    EXPECT_FALSE(run.Loader()->useLocalGamePrefab);
    EXPECT_EQ(run.Game(), nullptr);
    EXPECT_TRUE(run.Loader()->loadingCanvasObject->ActiveSelf());
    EXPECT_EQ(run.Loader()->loadingBarFillAmountImage->FillAmount(), 0.0f);
  }
}


TEST_F(LoadingScreenTest, AHideDuringTheShowFadeWinsInsteadOfFightingIt) {
  run.Frames(2);
  ASSERT_GT(Alpha(), 0.0f);
  ASSERT_LT(Alpha(), 1.0f);
  Loader().HideLoadingCanvas();
  EXPECT_TRUE(run.RunUntil([&] { return !Shown(); }, 0.5));
  EXPECT_EQ(Alpha(), 0.0f);
}

TEST_F(LoadingScreenTest, TheLoaderSurvivesSceneLoadsAndIsNoneOnceDestroyed) {
  run.Frames(1);
  run.Engine().GetScene().LoadNewScene();
  run.Frames(1);
  ASSERT_NE(run.Loader(), nullptr);
  ASSERT_EQ(LoaderLink::Instance(run.Engine()), run.Loader());
  run.Engine().GetScene().Destroy(&Loader().Object());
  run.Frames(1);
  EXPECT_EQ(LoaderLink::Instance(run.Engine()), nullptr);
  EXPECT_EQ(GameDownloader::instance.Get(), nullptr);
}

}  // namespace
}  // namespace tarvix::test
