// What the game controller needs of the loader that brought it up. The loader
// implements it and announces its single instance here, so the controller does
// not depend on the delivery code; with no loader the game runs as the
// built-in edition.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/json/json.h"

namespace tarvix::platform {
class AssetBundle;
}

namespace tarvix {

enum class StorePlatform : std::int32_t { GooglePlayStore = 0, KorvelStore = 1 };

class LoaderLink {
 public:
  virtual StorePlatform GetStorePlatform() const = 0;
  virtual std::optional<platform::Json> GetMainJsonData() = 0;
  virtual void SetTargetLoadingBarImageAmount(float amount) = 0;
  // The bundle the loader has open, or none (it releases its own at hand-over).
  virtual std::shared_ptr<platform::AssetBundle> GetMainAssetBundle() { return nullptr; }

  static constexpr std::string_view kServiceName = "LoaderLink";

  // The loader's single instance, or nullptr when there is none or it was
  // destroyed: an engine service held with a weak reference to its component,
  // so a controller from a code module reads the same one as the program.
  static LoaderLink* Instance(platform::Engine& engine) { return engine.Services().Find<LoaderLink>(); }
  // The component that announced itself as the loader, or nullptr.
  static platform::Component* InstanceComponent(platform::Engine& engine) {
    return engine.Services().OwnerOf<LoaderLink>();
  }
  // `loader` is attached to an object of the engine's scene; the interface is
  // kept as announced, since a type test across a code module's boundary is
  // not to be relied on.
  template <class T>
  static void SetInstance(T* loader) {
    loader->GetEngine().Services().Provide(static_cast<LoaderLink*>(loader), loader);
  }

  // The loader component on a scene object (the lookup by the name "GameDownloader").
  static LoaderLink* On(const platform::SceneObject& object, platform::Engine& engine) {
    for (const auto& component : object.Components()) {
      // The announced loader needs no type test, which may fail across a module's boundary.
      if (component.get() == InstanceComponent(engine)) return Instance(engine);
      if (auto* link = dynamic_cast<LoaderLink*>(component.get())) return link;
    }
    return nullptr;
  }

 protected:
  ~LoaderLink() = default;
};

}  // namespace tarvix
