#include "platform/core/assets.h"

namespace tarvix::platform {
namespace {

template <class T, class Map>
T* Put(Map& map, T value) {
  auto owned = std::make_unique<T>(std::move(value));
  T* raw = owned.get();
  map[raw->name] = std::move(owned);
  return raw;
}

template <class Map>
auto Get(const Map& map, std::string_view name) -> decltype(map.begin()->second.get()) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

Sprite* AssetStore::AddSprite(Sprite sprite) { return Put(sprites_, std::move(sprite)); }
AudioClip* AssetStore::AddClip(AudioClip clip) { return Put(clips_, std::move(clip)); }
TextAsset* AssetStore::AddText(TextAsset text) { return Put(texts_, std::move(text)); }
void AssetStore::AddTemplate(std::string name, SceneObject* root) { templates_[std::move(name)] = root; }

const Sprite* AssetStore::FindSprite(std::string_view name) const { return Get(sprites_, name); }
const AudioClip* AssetStore::FindClip(std::string_view name) const { return Get(clips_, name); }
const TextAsset* AssetStore::FindText(std::string_view name) const { return Get(texts_, name); }

SceneObject* AssetStore::FindTemplate(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : it->second;
}

bool AssetStore::Contains(std::string_view name, AssetKind kind) const {
  switch (kind) {
    case AssetKind::Sprite: return FindSprite(name) != nullptr;
    case AssetKind::Clip: return FindClip(name) != nullptr;
    case AssetKind::Text: return FindText(name) != nullptr;
    case AssetKind::Template: return FindTemplate(name) != nullptr;
  }
  return false;
}

}  // namespace tarvix::platform
