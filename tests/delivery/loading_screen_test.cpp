// The loading screen: its fill bar follows the progress target, resyncs from
// the progress key about once a second, hides once, and survives a restart of
// the loader; a second loader goes away without a trace.
#include <gtest/gtest.h>

#include <limits>

#include "loader_run.h"
#include "platform/core/scene.h"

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

TEST_F(LoadingScreenTest, TheBarFillsTowardItsTargetResyncsFromTheKeyAndHidesOnce) {
  run.Frames(1);
  ASSERT_NE(Loader().loadingBarFillAmountImage.Get(), nullptr) << "the fill bar sits at child path 1/0/1";
  EXPECT_EQ(Loader().loadingBarFillAmountImage->Object().Name(), "Fill");
  EXPECT_EQ(Fill(), 0.0f);
  // The flow reaches 0.75 at once (nothing to download); the bar moves 5 a second.
  run.Frames(3);
  EXPECT_EQ(Loader().loadingBarFillTargetAmount, 0.75f);
  EXPECT_GT(Fill(), 0.0f);
  EXPECT_LT(Fill(), 0.75f);
  EXPECT_GT(Alpha(), 0.0f) << "the show fade has begun";
  run.Frames(15);
  EXPECT_EQ(Fill(), 0.75f);
  EXPECT_EQ(Alpha(), 1.0f);

  // The controller wrote 1 under the progress key without calling the loader:
  // the next resync, a little after 1 s, takes it and the hide follows.
  EXPECT_EQ(run.host->Preferences().GetFloat("TarvixLoadingBarFillAmount"), 1.0f);
  ASSERT_TRUE(run.RunUntil([&] { return Fill() == 1.0f; }));
  EXPECT_GT(run.Time(), 1.0);
  EXPECT_LT(run.Time(), 1.1);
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

TEST_F(LoadingScreenTest, ATargetAboveOneUnderTheKeyIsClampedAtTheResyncAndHides) {
  run.Frames(3);
  run.host->Preferences().SetFloat("TarvixLoadingBarFillAmount", 2.5f);
  // Written before the controller's own 1, so overwrite it again once it has started.
  ASSERT_TRUE(run.RunUntil([&] { return run.Game() && run.Game()->blocksSpawned; }));
  run.host->Preferences().SetFloat("TarvixLoadingBarFillAmount", 2.5f);
  ASSERT_TRUE(run.RunUntil([&] { return Loader().loadingBarFillTargetAmount == 1.0f; }, 1.5));
  EXPECT_EQ(Fill(), 1.0f);
  EXPECT_TRUE(run.RunUntil([&] { return !Shown(); }, 0.3));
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
