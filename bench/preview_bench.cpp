// The cost of one drag event of a held block: following the pointer, the
// markers, and the preview beside them (the fit, the lines it would complete,
// the ghost and the glow), over a board with a nearly full row, where the
// block fits and would complete it, and where it does not fit.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/game_host.h"
#include "board/block_parent.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/widgets/camera.h"

namespace {

using namespace tarvix;

void BM_DragEventWithPreview(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "tarvix-bench-preview";
  std::filesystem::remove_all(dir);
  platform::HeadlessBackend backend;
  app::GameHost host(backend, app::HostOptions{7, dir.string()});
  std::string error;
  if (!host.Boot(error)) throw std::runtime_error(error);
  platform::Engine& engine = host.GetEngine();
  for (int i = 0; i < 5; ++i) engine.RunFrame();
  Tarvix* t = host.Controller();
  // Row 0 full but for cells 0 to 2: the 3 x 3 square of seed 7's hand completes it at (1, 1).
  for (int x = 3; x < 10; ++x) t->session.boardState.SetFree(x, 0, false);
  BlockParent* block = (*t->session.currentBlockList)[1].Get()->GetComponentInChildren<BlockParent>(true);
  block->draggable = true;
  const bool fits = state.range(0) == 1;
  // The pointer 2 below the cell the block's own position goes over.
  const platform::Vec3 at = fits ? platform::Vec3{1, -1, 0} : platform::Vec3{5, -1, 0};
  backend.Push({platform::InputEventType::PointerMove, engine.MainCamera()->WorldToScreen(at, engine.Screen())});
  engine.RunFrame();
  block->OnDrag({});
  state.counters["fits"] = block->preview && block->preview->fits ? 1 : 0;
  for (auto _ : state) block->OnDrag({});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DragEventWithPreview)->ArgName("fits")->Arg(0)->Arg(1);

}  // namespace
