#include "app/headless_runner.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <ostream>

#include "app/autoplay.h"
#include "app/host_loop.h"
#include "app/record_tap.h"
#include "app/replay_runner.h"
#include "app/script_player.h"
#include "controller/game_control.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;

constexpr double kEpsilon = 1e-9;

class Runner {
 public:
  Runner(const RunnerOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), backend_({}, options.platform), host_(backend_, options.host) {}

  int Run() {
    if (options_.runFor && !(*options_.runFor >= 0 && *options_.runFor <= kMaxGameSeconds)) {
      err_ << "tarvix: --run-for needs seconds from 0 to " << kMaxGameSeconds << "\n";
      return 2;
    }
    Script script;
    if (!options_.scriptFile.empty()) {
      std::optional<Script> loaded = LoadScriptInTimeOrder(options_.scriptFile, err_);
      if (!loaded) return 2;
      script = std::move(*loaded);
    }
    if (!CheckOutputFolders(DumpOutputs(script, options_.scriptFile, options_.dumpFile), err_)) return 2;
    std::string error;
    if (!host_.Boot(error)) {
      err_ << "tarvix: " << error << "\n";
      return 1;
    }
    platform::Engine& engine = host_.GetEngine();
    // Problems with the saved data go to the game's log like every other failure.
    host_.Preferences().SetReporter([&engine](const std::string& line) { engine.GetLog().Error(line); });
    // Input passes the records on its way in: the replay of the game keeps it.
    RecordTap tap;
    ScriptPlayer player(std::move(script), host_, [this, &tap](const InputEvent& e) { backend_.Push(tap.Pass(host_, e)); },
                        err_);
    std::optional<Autoplayer> bot;
    if (options_.autoplayGames > 0) bot.emplace(options_.autoplayGames);
    std::size_t reported = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    // A bot game that runs past this much game clock is stuck: stop rather than spin.
    const double botLimit = 1800.0 * std::max(1, options_.autoplayGames);
    // The same frame loop as the window's; on the virtual clock it never sleeps.
    HostLoopSteps steps;
    steps.beforeFrame = [&](double now) {
      if (options_.runFor && now > *options_.runFor + kEpsilon) return LoopStep::Stop;
      if (!bot && !options_.runFor && player.Done() && engine.GetTime().frameCount > 0) return LoopStep::Stop;
      // Scripts and --run-for are capped, so only a bug gets here; stop rather than spin.
      if (!bot && now > kMaxGameSeconds + 60.0) {
        err_ << "tarvix: stopped after " << now << " s of game clock\n";
        return LoopStep::Stop;
      }
      if (bot && now > botLimit) {
        err_ << "tarvix: autoplay stopped after " << now << " s of game clock without finishing\n";
        return LoopStep::Stop;
      }
      // What the last frame did to the game is counted before this frame's input.
      if (host_.Records()) host_.Records()->BeforeFrame(host_.Controller());
      if (!player.Step(now)) return LoopStep::Fail;
      Tarvix* game = host_.Controller();
      const GameView view(game);
      // The bot plays a game of its own: the player's saved game is neither continued nor replaced.
      if (bot && game) KeepSavedGame(*game, false);
      if (bot && view && view.VideoShowing()) {
        // A player watches the rewarded video to its end, then closes it.
        if (player.CanClick("adCloseButton")) player.Click("adCloseButton");
        return LoopStep::Run;
      }
      if (bot && !player.Dragging() && game && engine.GetTime().frameCount > 0) {
        const Autoplayer::Action action = bot->Next(view);
        for (; reported < bot->Results().size(); ++reported) {
          const GameResult& r = bot->Results()[reported];
          // Flushed: a watcher (the soak test) reads each game as it ends.
          out_ << "game " << reported + 1 << ": score " << r.score << ", drops " << r.drops << ", lines " << r.lines
               << std::endl;
        }
        if (action.kind == Autoplayer::Action::Kind::Finished) return LoopStep::Stop;
        if (action.kind == Autoplayer::Action::Kind::Click) player.Click(action.field);
        if (action.kind == Autoplayer::Action::Kind::Drag) {
          player.StartDrag(action.slot, action.x, action.y);
          player.AdvanceDrag();
        }
      }
      return LoopStep::Run;
    };
    steps.afterFrame = [&] {
      if (!engine.QuitRequested()) return LoopStep::Run;
      out_ << "tarvix: the game quit at " << engine.GetTime().realtimeSinceStartup << " s\n";
      return LoopStep::Stop;
    };
    if (HostLoop(engine, std::move(steps)).Run() == LoopEnd::Failed) return 2;
    // A game still in play is kept as a replay too.
    if (host_.Records()) host_.Records()->Finish();
    if (bot) PrintSummary(*bot, std::chrono::steady_clock::now() - wallStart);
    if (!options_.dumpFile.empty() && !player.WriteDump(options_.dumpFile)) return 2;
    return 0;
  }

 private:
  void PrintSummary(const Autoplayer& bot, std::chrono::steady_clock::duration wall) {
    const auto& results = bot.Results();
    double total = 0;
    int best = 0;
    for (const GameResult& r : results) {
      total += r.score;
      best = std::max(best, r.score);
    }
    const double seconds = std::chrono::duration<double>(wall).count();
    const auto frames = host_.GetEngine().GetTime().frameCount;
    out_ << std::fixed << std::setprecision(1) << "summary: games " << results.size() << ", mean score "
         << (results.empty() ? 0.0 : total / double(results.size())) << ", best score " << best << ", frames "
         << frames << ", frames per second " << (seconds > 0 ? double(frames) / seconds : 0.0) << ", games per second "
         << std::setprecision(2) << (seconds > 0 ? double(results.size()) / seconds : 0.0) << "\n";
  }

  const RunnerOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  platform::HeadlessBackend backend_;
  GameHost host_;
};

}  // namespace

int RunHeadless(const RunnerOptions& options, std::ostream& out, std::ostream& err) {
  if (!options.replayFile.empty()) return RunReplayHeadless(options, out, err);
  return Runner(options, out, err).Run();
}

}  // namespace tarvix::app
