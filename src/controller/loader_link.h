// What the game controller needs of the loader that brought it up. The loader
// implements it and announces its single instance here, so the controller does
// not depend on the delivery code; with no loader the game runs as the
// built-in edition.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/scene_object.h"
#include "platform/json/json.h"

namespace tarvix {

enum class StorePlatform : std::int32_t { GooglePlayStore = 0, KorvelStore = 1 };

class LoaderLink {
 public:
  virtual StorePlatform GetStorePlatform() const = 0;
  virtual std::optional<platform::Json> GetMainJsonData() = 0;
  virtual void SetTargetLoadingBarImageAmount(float amount) = 0;

  // The loader's single instance, or nullptr when there is none or it was
  // destroyed: the instance is held as a weak reference to its component.
  static LoaderLink* Instance() { return dynamic_cast<LoaderLink*>(instance_.Get()); }
  static void SetInstance(platform::Component* loader) { instance_ = platform::Ref<platform::Component>(loader); }

  // The loader component on a scene object (the lookup by the name "GameDownloader").
  static LoaderLink* On(const platform::SceneObject& object) {
    for (const auto& component : object.Components()) {
      if (auto* link = dynamic_cast<LoaderLink*>(component.get())) return link;
    }
    return nullptr;
  }

 protected:
  ~LoaderLink() = default;

 private:
  static inline platform::Ref<platform::Component> instance_;
};

}  // namespace tarvix
