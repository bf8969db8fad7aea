/*
 * Replays a recorded game with no window and judges how it ended. The replay is read and the dump
 * target checked before a temporary data folder or a game exists, so bad input costs nothing. Then
 * a frame loop feeds the recorded input in before each frame, until the playback ends, the engine
 * quits or the start is waited for too long. The dump is written before the comparison, so a
 * replay that ended differently still leaves its state behind.
 */
#include "app/replay_runner.h"

#include <ostream>

#include "app/host_loop.h"
#include "app/replay_playback.h"
#include "app/run_folder.h"
#include "app/script_player.h"
#include "app/state_dump.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::app {
namespace {

// A game that has not come to its start by then never will.
constexpr std::uint64_t kMostWaitFrames = 600;

}  // namespace

// Starts from default options and copies over three settings, so a field added to HostOptions
// stays at its default in a replay until it is copied here.
HostOptions ReplayHostOptions(const HostOptions& from, const std::string& dataFolder) {
  HostOptions host;
  host.assetDir = from.assetDir;
  host.content = from.content;
  host.echoLog = from.echoLog;
  host.startLoader = false;
  host.dataDir = dataFolder;
  host.records.keep = false;
  return host;
}

int RunReplayHeadless(const RunnerOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<record::Replay> replay = LoadReplay(options.replayFile, error);
  if (!replay) {
    err << "tarvix: " << error << "; it is not played\n";
    return 2;
  }
  if (!CheckOutputFolders(DumpOutputs({}, {}, options.dumpFile), err)) return 2;
  std::unique_ptr<FreshDataFolder> folder = FreshDataFolder::Make(error);
  if (!folder) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::HeadlessBackend backend({}, options.platform);
  // The folder is declared before the host, so it is destroyed after it: the data is not removed
  // under a running game.
  GameHost host(backend, ReplayHostOptions(options.host, folder->Path().string()));
  if (!host.Boot(error)) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::Engine& engine = host.GetEngine();
  ReplayPlayback playback(std::move(*replay));
  bool stuck = false;
  HostLoopSteps steps;
  steps.beforeFrame = [&](double) {
    // The records step runs before the playback puts in this frame's input; the window's loop
    // keeps the same order.
    if (host.Records()) host.Records()->BeforeFrame(host.Controller());
    playback.BeforeFrame(host, [&](const platform::InputEvent& e) { backend.Push(e); });
    if (playback.Ended()) return LoopStep::Stop;
    // The wait counts only until the playback starts; a long game is not cut off by it. A count of
    // 600 still goes on, 601 stops.
    if (!playback.Started() && playback.WaitedFrames() > kMostWaitFrames) {
      stuck = true;
      return LoopStep::Stop;
    }
    return LoopStep::Run;
  };
  steps.afterFrame = [&] { return engine.QuitRequested() ? LoopStep::Stop : LoopStep::Run; };
  HostLoop(engine, std::move(steps)).Run();
  if (stuck) {
    err << "tarvix: " << options.replayFile << ": the game never came to the replay's start\n";
    return 1;
  }
  if (!options.dumpFile.empty()) {
    if (!platform::WriteFileAtomically(options.dumpFile, DumpState(host), &error)) {
      err << "tarvix: " << options.dumpFile << ": cannot write the dump: " << error << "\n";
      return 2;
    }
  }
  const std::string differs = playback.Difference(host);
  if (!differs.empty()) {
    err << "tarvix: " << options.replayFile << ": the replay ended differently (" << differs << ")\n";
    return 1;
  }
  out << "tarvix: " << options.replayFile << ": played to its end, score " << playback.Replay().outcome.score
      << (playback.Replay().outcome.gameOver ? ", game over" : "") << ", as recorded\n";
  return 0;
}

}  // namespace tarvix::app
