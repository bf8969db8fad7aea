// A replay watched in the window: the recorded game at its own pace on a frame
// clock of 1/60 s, with the player's hands off it. The controls under the board
// (pause, x1/x2/x4/x8, exit) and a progress bar are the only things a press reaches.
#include <chrono>
#include <ostream>
#include <thread>

#include "app/record_tap.h"
#include "app/replay_playback.h"
#include "app/replay_runner.h"
#include "app/run_folder.h"
#include "app/host_loop.h"
#include "app/script_player.h"
#include "controller/game_view.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/ui.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::SceneObject;

constexpr int kSpeeds[] = {1, 2, 4, 8};
// A sixtieth of a second in whole microseconds. It is the length of a tick on the wall clock at
// every speed; the speed changes how many frames are run in one tick.
constexpr auto kTick = std::chrono::microseconds(16667);

// Looks at direct children only and returns the first match. A null parent gives null, so the
// helpers below can be chained without a check at each step.
SceneObject* ChildOf(const SceneObject* o, std::string_view name) {
  for (std::size_t i = 0; o && i < o->ChildCount(); ++i) {
    if (o->Child(i)->Name() == name) return o->Child(i);
  }
  return nullptr;
}

platform::Button* ButtonIn(const platform::ObjectRef& controls, std::string_view name) {
  SceneObject* o = ChildOf(controls.Get(), name);
  return o ? o->GetComponent<platform::Button>() : nullptr;
}

// Takes the object's own text if it has one, otherwise that of its child "Label", so titles and
// buttons are set alike. Called every frame, it assigns only a text that has changed, and does
// nothing when no label is found.
void SetText(SceneObject* o, const std::string& text) {
  SceneObject* label = o && o->GetComponent<platform::TextLabel>() ? o : ChildOf(o, "Label");
  if (auto* l = label ? label->GetComponent<platform::TextLabel>() : nullptr; l && l->text != text) l->text = text;
}

}  // namespace

int RunReplayWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<record::Replay> replay = LoadReplay(options.run.replayFile, error);
  if (!replay) {
    err << "tarvix: " << error << "; it is not played\n";
    return 2;
  }
  // Screenshot mode: offscreen video, no sound and no pacing to the clock. The loop stops by
  // itself at the replay's end and the last picture is saved.
  const bool picture = !options.screenshotFile.empty();
  if (picture) {
    platform::SdlBackend::UseOffscreenVideo();
    platform::SdlBackend::UseSilentAudio();
  } else if (platform::SdlBackend::NoDisplay()) {
    err << "tarvix: no window can open; play the replay to its end with --headless --replay FILE --dump OUT\n";
    return 1;
  }
  std::unique_ptr<FreshDataFolder> folder = FreshDataFolder::Make(error);
  if (!folder) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::SdlOptions sdl;
  sdl.window = options.window;
  if (picture) sdl.minimumWindow = {1, 1};
  sdl.platform = options.run.platform;
  sdl.softwareRenderer = picture;
  // Frame for frame as recorded, paced below to the wall clock.
  sdl.fixedStep = true;
  sdl.audio = !picture;
  sdl.title = "Tarvix replay";
  std::unique_ptr<platform::SdlBackend> backend = platform::SdlBackend::Open(sdl, error);
  if (!backend) {
    err << "tarvix: no window can open (" << error << ")\n";
    return 1;
  }

  platform::ObjectRef controls;
  // The filter needs the game's scene to judge a press, but the host is built on the filter. This
  // pointer joins the two: it is null until the host exists, and events that come before then are
  // dropped.
  GameHost* hostRef = nullptr;
  // Whether the press now held began on a control. It decides for the moves and the release that
  // follow, so a press is passed on whole or not at all.
  bool pressOnControls = false;
  // The player's presses reach the replay's controls and nothing else; the back key leaves.
  FilteredBackend filtered(*backend, [&](const InputEvent& e) -> std::optional<InputEvent> {
    if (!hostRef) return std::nullopt;
    platform::Engine& engine = hostRef->GetEngine();
    switch (e.type) {
      case InputEventType::Quit: return e;
      // The key ends the watching here and is not passed on, so the game does not act on it as
      // well.
      case InputEventType::BackKey: engine.Quit(); return std::nullopt;
      case InputEventType::PointerDown: {
        const auto layers = platform::LayOutUi(engine.GetScene(), engine.Canvases());
        const platform::UiElement* hit = platform::HitTest(layers, engine.Screen(), e.screen);
        const SceneObject* root = controls.Get();
        // The topmost hit must be a button directly under the controls' root. A button of the game
        // fails the parent test, and while no controls are placed the root is null and no press
        // counts.
        pressOnControls = hit && hit->button && root && hit->object->Parent() == root;
        return pressOnControls ? std::optional<InputEvent>(e) : std::nullopt;
      }
      case InputEventType::PointerMove: return pressOnControls ? std::optional<InputEvent>(e) : std::nullopt;
      case InputEventType::PointerUp: {
        // The release closes the press, so the flag is cleared first and its old value decides
        // this event. Later moves with no press held are then dropped.
        const bool mine = pressOnControls;
        pressOnControls = false;
        return mine ? std::optional<InputEvent>(e) : std::nullopt;
      }
      default: return std::nullopt;
    }
  });
  GameHost host(filtered, ReplayHostOptions(options.run.host, folder->Path().string()));
  hostRef = &host;
  backend->Attach(host.GetEngine());
  FitGameToWindow(*backend, host);
  if (!host.Boot(error)) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::Engine& engine = host.GetEngine();
  ReplayPlayback playback(std::move(*replay));
  std::size_t speed = 0;
  float heldTimeScale = 1.0f;
  // Pausing stops two things together: the feeding of recorded input and the engine's time scale.
  // The scale found at the pause is kept and put back, as it need not be 1.
  auto togglePause = [&] {
    playback.paused = !playback.paused;
    // The game's own clock stands still with the replay's.
    if (playback.paused) {
      heldTimeScale = engine.GetTime().timeScale;
      engine.GetTime().timeScale = 0.0f;
    } else {
      engine.GetTime().timeScale = heldTimeScale;
    }
  };
  // Clones the controls' template next to the home screen, under the same parent, and wires its
  // buttons. If the view, the screen or the template is not there it returns with `controls` still
  // empty, and the next frame tries again.
  auto placeControls = [&] {
    const GameView game = host.View();
    SceneObject* home = game ? game.Bound().homeScreen.Get() : nullptr;
    const SceneObject* original = engine.Assets().FindTemplate("ReplayControls");
    if (!home || !home->Parent() || !original) return;
    controls = engine.GetScene().Instantiate(*original, home->Parent());
    if (platform::Button* b = ButtonIn(controls, "ReplayPauseButton")) b->AddListener(togglePause);
    if (platform::Button* b = ButtonIn(controls, "ReplaySpeedButton")) {
      // Steps through the speeds and wraps: from index 3 (x8), (3 + 1) % 4 gives 0, which is x1.
      b->AddListener([&] { speed = (speed + 1) % std::size(kSpeeds); });
    }
    if (platform::Button* b = ButtonIn(controls, "ReplayExitButton")) b->AddListener([&] { engine.Quit(); });
  };
  auto showControls = [&] {
    SceneObject* root = controls.Get();
    if (!root) return;
    if (auto* fill = ChildOf(root, "ProgressFill")) {
      if (auto* image = fill->GetComponent<platform::Image>()) image->SetFillAmount(float(playback.Progress()));
    }
    SetText(ChildOf(root, "ReplayPauseButton"), playback.paused ? "Play" : "Pause");
    SetText(ChildOf(root, "ReplaySpeedButton"), "x" + std::to_string(kSpeeds[speed]));
    const std::string score = std::to_string(playback.Replay().outcome.score);
    // The score is the recorded outcome, so the title shows the final score from the start and not
    // the one on the board.
    SetText(ChildOf(root, "ReplayTitle"), playback.Ended() ? "Replay over: score " + score : "Replay: score " + score);
  };

  auto tickStart = std::chrono::steady_clock::now();
  int framesThisTick = 0;
  HostLoopSteps steps;
  steps.beforeFrame = [&](double) {
    if (host.Records()) host.Records()->BeforeFrame(host.Controller());
    // Recorded input enters through Inject and not as window events, which the filter above would
    // hold back unless they fall on the controls.
    playback.BeforeFrame(host, [&](const InputEvent& e) { filtered.Inject(e); });
    // Comes after the playback's step, which may be the one that starts the replay; the controls
    // can then appear in that same frame.
    if (playback.Started() && !controls.Get()) placeControls();
    showControls();
    // Only the screenshot run stops at the end. A window stays open on the final board until the
    // player leaves.
    if (picture && playback.Ended()) return LoopStep::Stop;
    return LoopStep::Run;
  };
  steps.afterFrame = [&] {
    if (engine.QuitRequested()) return LoopStep::Stop;
    if (picture) return LoopStep::Run;
    // x1 shows a frame a tick, x8 eight; paused and ended the picture still follows the controls.
    const bool fast = playback.Started() && !playback.paused && !playback.Ended();
    // At x4, three frames go by without a sleep; the fourth resets the count and sleeps out the
    // tick, so four frames take about 16.7 ms. The test is >= because a change to a lower speed
    // within a tick can leave the count already above the new limit.
    if (++framesThisTick >= (fast ? kSpeeds[speed] : 1)) {
      framesThisTick = 0;
      // The next tick is reckoned from the last one and not from now, so a sleep that overruns a
      // little is made up for by a shorter one. If 10 ms late the schedule is kept; at 20 ms, more
      // than a tick, it starts afresh.
      tickStart += kTick;
      const auto now = std::chrono::steady_clock::now();
      if (tickStart < now - kTick) tickStart = now;  // a slow machine does not catch up in a burst
      std::this_thread::sleep_until(tickStart);
    }
    return LoopStep::Run;
  };
  HostLoop(engine, std::move(steps)).Run();
  if (picture) {
    platform::PixelImage image;
    // The picture is taken after the loop but while the host still lives, since the engine is what
    // gets drawn. A failed capture skips the saving.
    if (!backend->Capture(engine, image) || !platform::SavePng(image, options.screenshotFile, error, true)) {
      err << "tarvix: " << options.screenshotFile << ": cannot save the screenshot: " << error << "\n";
      return 2;
    }
  }
  // A replay left halfway cannot match the recorded outcome, so it is compared only when it has
  // ended.
  const std::string differs = playback.Ended() ? playback.Difference(host) : std::string();
  if (!differs.empty()) err << "tarvix: " << options.run.replayFile << ": the replay ended differently (" << differs << ")\n";
  out << "tarvix: " << options.run.replayFile << (playback.Ended() ? ": watched to its end\n" : ": left\n");
  return 0;
}

}  // namespace tarvix::app
