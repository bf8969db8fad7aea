#include "app/windowed_runner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <iomanip>
#include <limits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

#include "app/autoplay.h"
#include "app/host_loop.h"
#include "app/record_tap.h"
#include "app/replay_runner.h"
#include "app/script_player.h"
#include "controller/game_control.h"
#include "platform/sdl/sdl_backend.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::SdlBackend;

constexpr double kEpsilon = 1e-9;
// The bot as a demo in a window: a pause after each of its moves, so that a
// watcher sees each drop land and its lines clear.
constexpr double kDemoPause = 0.6;

// As early as this program's own code runs: the start from which the first
// frame's delay is counted.
const auto kProgramStart = std::chrono::steady_clock::now();

// With --log: when the first frame reached the window (`shown`, taken as it
// was handed over, before the frame limiter's wait), on the wall clock (so a
// script that started the program can tell how long the player waited) and
// after the program's start.
void ReportFirstFrame(std::ostream& err, std::chrono::steady_clock::time_point shown) {
  const auto now = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                      std::chrono::duration<double>(now - shown).count();
  const double ms = std::chrono::duration<double, std::milli>(shown - kProgramStart).count();
  err << "tarvix: first frame shown at " << std::fixed << std::setprecision(6) << wall << " s (wall clock), "
      << std::setprecision(1) << ms << " ms after the program's start\n";
  err.unsetf(std::ios::floatfield);
}

std::string NoWindowLine(const std::string& why) {
  return "tarvix: no window can open (" + why +
         "); play without one: tarvix --headless, or watch the autoplay bot: tarvix --headless --autoplay --games 3\n";
}

// "Watch replay": the replay opens in a window of its own, beside the game,
// from this same program. The file is one of the game's own replays. Returns
// the new process, or 0 when none started.
pid_t WatchInAnotherWindow(const std::filesystem::path& file, const WindowedOptions& options, std::ostream& err) {
  const std::string size = std::to_string(options.window.width) + "x" + std::to_string(options.window.height);
  std::vector<std::string> words = {"tarvix", "--replay", file.string(), "--assets", options.run.host.assetDir,
                                    "--window", size};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int failed = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ); failed != 0) {
    err << "tarvix: the replay window cannot open: " << std::strerror(failed) << "\n";
    return 0;
  }
  return child;
}

}  // namespace

void FitGameToWindow(SdlBackend& backend, GameHost& host) {
  // The camera's view and the background's stretch follow the window's
  // shape; the interface is fitted to it every frame anyway.
  backend.OnResize([&host] {
    if (Tarvix* game = host.Controller()) RefitToScreen(*game);
  });
}

int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err) {
  if (!options.run.replayFile.empty()) return RunReplayWindowed(options, out, err);
  const bool picture = !options.screenshotFile.empty();
  if (picture) {
    // A picture run is drawn off screen, display or not (unless SDL_VIDEODRIVER
    // names a driver): it shows no window and waits on no display server,
    // which would only delay it. It makes no noise, and opens no device.
    SdlBackend::UseOffscreenVideo();
    SdlBackend::UseSilentAudio();
  } else if (SdlBackend::NoDisplay()) {
    err << NoWindowLine("DISPLAY and WAYLAND_DISPLAY are unset and SDL_VIDEODRIVER names no driver");
    return 1;
  }

  Script script;
  if (!options.run.scriptFile.empty()) {
    std::optional<Script> loaded = LoadScriptInTimeOrder(options.run.scriptFile, err);
    if (!loaded) return 2;
    script = std::move(*loaded);
  }
  std::vector<std::pair<std::string, std::string>> outputs =
      DumpOutputs(script, options.run.scriptFile, options.run.dumpFile);
  if (picture) outputs.emplace_back(options.screenshotFile, "the screenshot");
  if (!CheckOutputFolders(outputs, err)) return 2;

  platform::SdlOptions sdl;
  sdl.window = options.window;
  if (picture) sdl.minimumWindow = {1, 1};  // a picture of exactly the size asked for
  sdl.platform = options.run.platform;
  sdl.softwareRenderer = picture;
  sdl.fixedStep = picture;
  sdl.audio = !picture;
  std::string error;
  std::unique_ptr<SdlBackend> backend = SdlBackend::Open(sdl, error);
  if (!backend) {
    err << NoWindowLine(error);
    return 1;
  }
  // The window's input passes the records on its way in: the replay of the game keeps it.
  RecordTap tap;
  GameHost* hostRef = nullptr;
  FilteredBackend tapped(*backend, [&](const InputEvent& e) -> std::optional<InputEvent> {
    return hostRef ? tap.Pass(*hostRef, e) : e;
  });
  HostOptions hostOptions = options.run.host;
  // The replay windows opened from the game, reaped as they close.
  std::vector<pid_t> watchers;
  if (!picture) {
    hostOptions.records.watch = [&options, &err, &watchers](const std::filesystem::path& file) {
      if (const pid_t child = WatchInAnotherWindow(file, options, err)) watchers.push_back(child);
    };
  }
  GameHost host(tapped, hostOptions);
  hostRef = &host;
  backend->Attach(host.GetEngine());
  FitGameToWindow(*backend, host);
  if (!host.Boot(error)) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::Engine& engine = host.GetEngine();
  // When the script's commands fall due, so that an idle window wakes for them.
  std::vector<double> commandTimes;
  for (const ScriptCommand& c : script.commands) commandTimes.push_back(c.time);
  std::size_t nextCommand = 0;
  ScriptPlayer player(std::move(script), host, [&](const InputEvent& e) { backend->Push(e); }, err);
  bool firstShown = false;
  std::optional<Autoplayer> bot;
  if (options.run.autoplayGames > 0) bot.emplace(options.run.autoplayGames);
  double botAt = 0.0;
  HostLoopSteps steps;
  steps.beforeFrame = [&](double now) {
    if (options.run.runFor && now > *options.run.runFor + kEpsilon) return LoopStep::Stop;
    if (picture && !options.run.runFor && player.Done() && engine.GetTime().frameCount > 0 && !bot) {
      return LoopStep::Stop;
    }
    // What the last frame did to the game is counted before this frame's input.
    if (host.Records()) host.Records()->BeforeFrame(host.Controller());
    if (!player.Step(now)) return LoopStep::Fail;
    while (nextCommand < commandTimes.size() && commandTimes[nextCommand] <= now + kEpsilon) ++nextCommand;
    if (bot && !player.Dragging() && host.Controller() && engine.GetTime().frameCount > 0 && now >= botAt) {
      const Autoplayer::Action action = bot->Next(host.View());
      if (action.kind == Autoplayer::Action::Kind::Finished) {
        out << "tarvix: the bot played " << bot->Results().size() << " games\n";
        return LoopStep::Stop;
      }
      if (action.kind == Autoplayer::Action::Kind::Click) player.Click(action.field);
      if (action.kind == Autoplayer::Action::Kind::Drag) {
        player.StartDrag(action.slot, action.x, action.y);
        player.AdvanceDrag();
      }
      if (action.kind != Autoplayer::Action::Kind::Wait) botAt = now + kDemoPause;
    }
    return LoopStep::Run;
  };
  steps.afterFrame = [&] {
    std::erase_if(watchers, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
    if (!firstShown && backend->FramesShown() > 0) {
      firstShown = true;
      if (options.run.host.echoLog) ReportFirstFrame(err, backend->FirstShownAt());
    }
    return LoopStep::Run;
  };
  if (!picture) {
    // On the real clock an idle window sleeps until an event, a routine's
    // wait, the script's next command or the end of the run.
    steps.nextWork = [&] {
      if (player.Dragging()) return 0.0;
      if (bot) return botAt;  // the bot plays on without input
      double next = nextCommand < commandTimes.size() ? commandTimes[nextCommand]
                                                      : std::numeric_limits<double>::infinity();
      if (options.run.runFor) next = std::min(next, *options.run.runFor + 2 * kEpsilon);
      return next;
    };
    steps.settled = [&] { return backend->Settled(); };
    steps.waitForEvent = [&](double seconds) { return backend->WaitForEvent(seconds); };
  }
  if (HostLoop(engine, std::move(steps)).Run() == LoopEnd::Failed) return 2;
  // A game still in play is kept as a replay too.
  if (host.Records()) host.Records()->Finish();
  if (picture) {
    platform::PixelImage image;
    error.clear();
    if (!backend->Capture(engine, image)) error = "the frame could not be read back";
    if (!error.empty() || !platform::SavePng(image, options.screenshotFile, error, /*fast=*/true)) {
      err << "tarvix: " << options.screenshotFile << ": cannot save the screenshot: " << error << "\n";
      return 2;
    }
    out << "tarvix: " << options.screenshotFile << ": " << image.width << " x " << image.height << " at "
        << engine.GetTime().realtimeSinceStartup << " s\n";
  }
  if (!options.run.dumpFile.empty() && !player.WriteDump(options.run.dumpFile)) return 2;
  return 0;
}

}  // namespace tarvix::app
