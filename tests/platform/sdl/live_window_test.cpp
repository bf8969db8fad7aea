// The game in a real X11 window (a private Xvfb server), on the real clock and
// the windowed program's own loop, which sleeps while nothing changes: what the
// window shows once it has been resized, and once the video's close button is
// pressed. What is read back is the frame last shown, never one drawn for the test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/host_loop.h"
#include "app/windowed_runner.h"
#include "platform/core/routine_scheduler.h"
#include "sdl_test_support.h"
#include "services/services.h"
#include "xvfb_display.h"

namespace tarvix {
namespace {

using platform::PixelImage;
using platform::ScreenSize;

constexpr test::Rgb kVideoBackdrop = test::Hex(0x020617);

// The game booted in an X11 window, run by the host loop as the windowed
// program runs it: frames on the real clock, a sleep whenever the last frame
// showed nothing new and nothing is due.
struct LiveWindow {
  explicit LiveWindow(ScreenSize size) {
    services::InstallServices({});  // the built-in test video
    platform::SdlOptions options;
    options.window = size;
    options.softwareRenderer = true;
    options.audio = false;
    std::string error;
    backend = platform::SdlBackend::Open(options, error);
    if (!backend) throw std::runtime_error("SDL backend: " + error);
    SDL_SetWindowPosition(Window(), 0, 0);
    app::HostOptions host;
    host.seed = 7;
    host.dataDir = (data.Path() / "data").string();
    game = std::make_unique<app::GameHost>(*backend, host);
    backend->Attach(game->GetEngine());
    app::FitGameToWindow(*backend, *game);
    if (!game->Boot(error)) throw std::runtime_error("boot: " + error);
  }
  ~LiveWindow() {
    game.reset();
    backend.reset();
    platform_ext::Hooks() = {};
  }

  // Runs the loop until `done` holds after a frame; false after 20 s of real
  // time. `tick`: a frame at least this often, for a wait on something that
  // wakes no frame of its own.
  bool RunUntil(const std::function<bool()>& done, double tick = 1e9) {
    const double until = backend->Now() + 20.0;
    bool met = false;
    double nextTick = backend->Now() + tick;
    app::HostLoopSteps steps;
    steps.beforeFrame = [&](double now) { return now > until ? app::LoopStep::Stop : app::LoopStep::Run; };
    steps.afterFrame = [&] {
      nextTick = backend->Now() + tick;
      met = done();
      return met ? app::LoopStep::Stop : app::LoopStep::Run;
    };
    steps.nextWork = [&] { return std::min(until, nextTick); };
    steps.settled = [&] { return backend->Settled(); };
    steps.waitForEvent = [&](double seconds) { return backend->WaitForEvent(seconds); };
    app::HostLoop(game->GetEngine(), std::move(steps)).Run();
    return met;
  }
  // Runs until the loop would sleep with no routine due: what the window shows
  // then stays until the player's next input.
  bool RunUntilIdle() {
    return RunUntil([&] { return game->GetEngine().Routines().EarliestWake() > 1e300 && backend->Settled(); });
  }
  // The frame on screen. With TARVIX_TEST_PICTURES naming a folder, each one
  // read is also saved there as a PNG, to look at.
  PixelImage Shown() {
    PixelImage image;
    EXPECT_TRUE(backend->ReadShown(image)) << SDL_GetError();
    if (const char* folder = std::getenv("TARVIX_TEST_PICTURES")) {
      std::string error;
      static int n = 0;
      platform::SavePng(image, std::string(folder) + "/live" + std::to_string(n++) + ".png", error);
    }
    return image;
  }
  SDL_Window* Window() const { return SDL_GetWindowFromID(backend->WindowId()); }
  Tarvix& Controller() const { return *game->Controller(); }
  services::TestAdClient& Ads() { return services::ServiceHost::Find(game->GetEngine())->Ads(); }

  // The play screen, as the player sees it after pressing Play.
  void Play() {
    ASSERT_TRUE(RunUntil([&] { return game->Controller() && Controller().playButton.Get(); }));
    ASSERT_TRUE(Controller().playButton->Click());
    ASSERT_TRUE(RunUntilIdle());
  }

  test::TempFolder data;
  std::unique_ptr<platform::SdlBackend> backend;
  std::unique_ptr<app::GameHost> game;
};

// Mean difference per channel of two pictures of one size, 0 to 255.
double MeanDifference(const PixelImage& a, const PixelImage& b) {
  if (a.width != b.width || a.height != b.height) return 255.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
  }
  return sum / (3.0 * double(a.rgba.size() / 4));
}

// A resize is drawn at once, at the new size, edge to edge, and as a launch at
// that size draws it: no blank window, no bands, no stretched old frame. One
// window goes through every shape in turn, as a player dragging its edges would.
TEST(LiveWindowTest, AResizedWindowIsDrawnAtOnceAsALaunchAtThatSizeDrawsIt) {
  test::XvfbDisplay display;
  const ScreenSize sizes[] = {{1920, 1080}, {1080, 1900}, {320, 480}, {800, 800}};
  std::vector<PixelImage> launched;
  for (const ScreenSize size : sizes) {
    LiveWindow fresh(size);
    ASSERT_NO_FATAL_FAILURE(fresh.Play());
    launched.push_back(fresh.Shown());
  }
  LiveWindow w({540, 960});
  ASSERT_NO_FATAL_FAILURE(w.Play());
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const ScreenSize size = sizes[i];
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::uint64_t shown = w.backend->FramesShown();
    SDL_SetWindowSize(w.Window(), size.width, size.height);
    ASSERT_TRUE(w.RunUntil([&] { return w.backend->Screen().width == size.width; }));
    ASSERT_TRUE(w.RunUntilIdle());
    EXPECT_GT(w.backend->FramesShown(), shown) << "a frame is shown after the resize";
    const PixelImage resized = w.Shown();
    ASSERT_EQ(resized.width, size.width);
    ASSERT_EQ(resized.height, size.height);
    // The camera's clear colour along a side would be a band the background does not cover.
    const test::Rgb clear = test::Hex(w.game->GetEngine().MainCamera()->backgroundColour >> 8);
    for (const test::PixelBox side : {test::PixelBox{0, 0, 4, size.height},
                                      test::PixelBox{size.width - 4, 0, size.width, size.height}}) {
      EXPECT_LT(test::Share(resized, side, clear, 2), 0.5) << "a band of clear colour at a side";
    }
    EXPECT_LT(MeanDifference(resized, launched[i]), 1.0) << "the resized window looks like a launch at its size";
  }
}

// A press on the video's close button takes the video off the screen in the
// frame that handles the press, and the game-over panel under it shows: no
// stale picture waits for the pointer to move.
TEST(LiveWindowTest, TheVideoLeavesTheScreenInTheFrameOfTheClosePress) {
  test::XvfbDisplay display;
  const ScreenSize size{540, 960};
  LiveWindow w(size);
  ASSERT_NO_FATAL_FAILURE(w.Play());
  // The test video is ready a second after the ad client starts.
  ASSERT_TRUE(w.RunUntil([&] { return w.Ads().IsLoaded(); }, 0.1));
  for (int death = 0; death < w.Controller().DeathAdInterval(); ++death) w.Controller().GameOver();
  ASSERT_TRUE(w.Controller().VideoShowing());
  ASSERT_TRUE(w.RunUntil([&] { return w.Controller().AdCloseButton() != nullptr; }));
  ASSERT_TRUE(w.RunUntilIdle());
  const test::PixelBox whole{0, 0, size.width, size.height};
  ASSERT_GT(test::Share(w.Shown(), whole, kVideoBackdrop, 3), 0.7) << "the video covers the window";

  // The button's centre, through SDL's queue as the window system delivers a click.
  const platform::SceneObject& button = w.Controller().AdCloseButton()->Object();
  const platform::Vec3 at = button.WorldPosition();
  const test::Layout layout{size.width, size.height};
  const SDL_Point point{int(std::lround(layout.CanvasX(at.x))), int(std::lround(layout.CanvasY(at.y)))};
  for (const Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.windowID = w.backend->WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = point.x;
    e.button.y = point.y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  ASSERT_TRUE(w.RunUntil([&] { return !w.Controller().VideoShowing(); }));
  EXPECT_LT(test::Share(w.Shown(), whole, kVideoBackdrop, 3), 0.2) << "the frame of the press still shows the video";
  ASSERT_TRUE(w.RunUntilIdle());
  EXPECT_LT(test::Share(w.Shown(), whole, kVideoBackdrop, 3), 0.2) << "the window settles on the video";
  EXPECT_TRUE(Tarvix::IsOpen(w.Controller().gameOverPanel));
}

}  // namespace
}  // namespace tarvix
