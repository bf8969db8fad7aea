// The content loader on any description: it builds a template or names the
// place of the fault, never crashes, and what it builds can be instantiated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "controller/tarvix.h"
#include "platform/content/content_loader.h"
#include "platform/content/engine_components.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvix;
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  platform::RegisterEngineComponents(engine.Registry());
  RegisterGameComponents(engine.Registry());
  const std::string_view description(reinterpret_cast<const char*>(data), size);
  std::string error;
  platform::SceneObject* root = platform::LoadTemplate(engine, description, "fuzz.json", &error);
  if (!root) {
    if (error.rfind("fuzz.json: ", 0) != 0) std::abort();
    return 0;
  }
  // Instantiated on its own: a controller would start the whole game, which is
  // the scenario tests' ground, so only the tree and its references are made.
  if (!root->GetComponentInChildren<Tarvix>(true)) engine.GetScene().Instantiate(*root);
  return 0;
}
