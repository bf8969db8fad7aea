// Reading a weak reference: the cost of Ref::Get, which every component pays
// for each object and component it reaches, through its engine's table.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace tarvix;

void BM_RefGet(benchmark::State& state) {
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  std::vector<platform::ObjectRef> refs;
  for (int i = 0; i < 1000; ++i) refs.emplace_back(engine.GetScene().CreateObject("o"));
  for (auto _ : state) {
    for (const auto& ref : refs) benchmark::DoNotOptimize(ref.Get());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(refs.size()));
}
BENCHMARK(BM_RefGet);

}  // namespace
