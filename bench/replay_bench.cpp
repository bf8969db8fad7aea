// Figures of the replay file: what recording one input event costs, how many
// bytes a minute of play takes, and how fast a replay is written and read; and
// in the whole game: what recording costs a frame, and how many recorded games
// a second play back headless.
// Play is modelled as a player makes it: a drop every five seconds, each a press
// on a hand block, a drag of about 0.7 s along a curve with a hand's jitter, and
// a release; a pause and a few button clicks now and then.
#include <benchmark/benchmark.h>

#include <stdlib.h>  // mkdtemp

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/headless_runner.h"
#include "controller/game_record/replay_store.h"

#include "controller/game_record/replay.h"
#include "controller/game_record/replay_recorder.h"

namespace {

using namespace tarvix;
using record::ReplayEvent;
using record::ReplayEventKind;

constexpr int kFramesPerMinute = 60 * 60;

// Deterministic jitter of about a pixel (1/100 unit), as a hand on glass gives.
float Jitter(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.02f;
}

// `minutes` of human play, or of the bot's quick six-step drags.
std::vector<ReplayEvent> Play(int minutes, bool bot) {
  std::vector<ReplayEvent> events;
  std::uint32_t rng = 12345;
  const int dragFrames = bot ? 6 : 40;
  const int dropEvery = bot ? 44 : 300;
  events.push_back({30, ReplayEventKind::Click, {}, "playButton"});
  for (int start = 60, n = 0; start + dragFrames + 2 < minutes * kFramesPerMinute; start += dropEvery, ++n) {
    const float fromX = 1.5f + 3.5f * static_cast<float>(n % 3);
    const float fromY = -3.2f;
    const float toX = static_cast<float>((n * 7) % 10);
    const float toY = static_cast<float>((n * 3) % 8);
    auto frame = static_cast<std::uint64_t>(start);
    events.push_back({frame, ReplayEventKind::PointerDown, {fromX, fromY}, {}});
    for (int i = 1; i <= dragFrames; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(dragFrames);
      const float ease = t * t * (3 - 2 * t);
      const float jx = bot ? 0.0f : Jitter(rng);
      const float jy = bot ? 0.0f : Jitter(rng);
      events.push_back({frame + static_cast<std::uint64_t>(i), ReplayEventKind::PointerMove,
                        {fromX + (toX - fromX) * ease + jx, fromY + (toY - fromY) * ease + 0.8f * t * (1 - t) + jy},
                        {}});
    }
    events.push_back({frame + static_cast<std::uint64_t>(dragFrames) + 1, ReplayEventKind::PointerUp,
                      events.back().world, {}});
    if (!bot && n % 100 == 50) {
      events.push_back({frame + 60, ReplayEventKind::Pause, {}, {}});
      events.push_back({frame + 61, ReplayEventKind::Resume, {}, {}});
    }
  }
  return events;
}

record::Replay ReplayOf(int minutes, bool bot) {
  record::Replay r;
  r.header = {"0.1.0", 0, 42, R"({"points":10})", ""};
  r.events = Play(minutes, bot);
  r.outcome = {static_cast<std::uint64_t>(minutes * kFramesPerMinute), 4210, 0, true};
  return r;
}

// One pointer move recorded, as the game does it each frame of a drag.
void BM_RecordPointerMove(benchmark::State& state) {
  const std::vector<ReplayEvent> events = Play(10, false);
  record::ReplayRecorder recorder(ReplayOf(0, false).header);
  std::size_t i = 0;
  std::uint64_t frameBase = 0;
  for (auto _ : state) {
    const ReplayEvent& e = events[i];
    benchmark::DoNotOptimize(recorder.PointerMove(frameBase + e.frame, e.world));
    if (++i == events.size()) {
      i = 0;
      frameBase += events.back().frame;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordPointerMove);

// A whole game of the given minutes written, with its size per minute.
void BM_EncodeGame(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const bool bot = state.range(1) != 0;
  const record::Replay replay = ReplayOf(minutes, bot);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = record::EncodeReplay(replay);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["events"] = static_cast<double>(replay.events.size());
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_minute"] = static_cast<double>(bytes) / minutes;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeGame)->ArgNames({"minutes", "bot"})->Args({1, 0})->Args({10, 0})->Args({10, 1});

void BM_DecodeGame(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string bytes = record::EncodeReplay(ReplayOf(minutes, state.range(1) != 0));
  for (auto _ : state) {
    std::string reason;
    std::optional<record::Replay> r = record::DecodeReplay(bytes, "0.1.0", reason);
    if (!r) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["games_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeGame)->ArgNames({"minutes", "bot"})->Args({10, 0})->Args({10, 1});

// A folder of its own for each run of the game, removed afterwards.
struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvix-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The bot's whole game (seed 5 scores 400 in 6164 frames), with and
// without its records: the difference per frame is what recording costs.
int BotGame(const std::filesystem::path& data, bool keep) {
  app::RunnerOptions options;
  options.host.seed = 5;
  options.host.dataDir = data.string();
  options.host.records.keep = keep;
  options.autoplayGames = 1;
  std::ostringstream out, err;
  return app::RunHeadless(options, out, err);
}

constexpr double kBotGameFrames = 6164;  // frames of the seed's game, as the program counts them

void BM_BotGame(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  for (auto _ : state) {
    Folder folder;
    if (BotGame(folder.path, keep) != 0) state.SkipWithError("the game did not run");
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(kBotGameFrames * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_BotGame)->ArgName("recorded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A recorded game played back to its end on the virtual clock, from the file.
void BM_ReplayHeadless(benchmark::State& state) {
  Folder folder;
  if (BotGame(folder.path, true) != 0) state.SkipWithError("the game did not run");
  const std::vector<record::StoredReplay> kept = record::ReplayStore(folder.path / "replays").List();
  if (kept.empty()) {
    state.SkipWithError("no replay was kept");
    return;
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(kept.front().file));
  for (auto _ : state) {
    app::RunnerOptions options;
    options.replayFile = kept.front().file.string();
    std::ostringstream out, err;
    if (app::RunHeadless(options, out, err) != 0) state.SkipWithError("the replay did not play as recorded");
  }
  state.counters["games_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
