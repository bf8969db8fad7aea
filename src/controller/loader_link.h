// What the game controller needs of the loader that brought it up. The loader
// implements it and announces its single instance here, so the controller does
// not depend on the delivery code; with no loader the game runs as the
// built-in edition.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/json/json.h"

namespace tarvix {

enum class StorePlatform : std::int32_t { GooglePlayStore = 0, KorvelStore = 1 };

class LoaderLink {
 public:
  virtual StorePlatform GetStorePlatform() const = 0;
  virtual std::optional<platform::Json> GetMainJsonData() = 0;
  virtual void SetTargetLoadingBarImageAmount(float amount) = 0;

  // The loader's single instance, or nullptr when there is none.
  static LoaderLink* Instance() { return instance_; }
  static void SetInstance(LoaderLink* loader) { instance_ = loader; }

 protected:
  ~LoaderLink() = default;

 private:
  static inline LoaderLink* instance_ = nullptr;
};

}  // namespace tarvix
