/*
 * Keeps named assets and hands out plain pointers to them. Sprites, clips and texts are owned by
 * the store and go through Put and Get; an asset displaced by a later one of the same name moves
 * to a replaced list, so pointers to it last as long as the store. Templates are stored as
 * pointers the store does not own.
 */
#include "platform/core/assets.h"

#include <filesystem>

namespace tarvix::platform {
namespace {

// An asset replaced under its name (a bundle's over the built-in one) is kept:
// scene objects made before may still point at it.
template <class T, class Map>
T* Put(Map& map, T value, std::vector<std::unique_ptr<T>>& replaced) {
  auto owned = std::make_unique<T>(std::move(value));
  T* raw = owned.get();
  // The name is read through raw because value has been moved from; a new name gives an empty
  // slot.
  std::unique_ptr<T>& slot = map[raw->name];
  // Must come before the assignment below, which would otherwise destroy the old asset.
  if (slot) replaced.push_back(std::move(slot));
  slot = std::move(owned);
  return raw;
}

template <class Map>
auto Get(const Map& map, std::string_view name) -> decltype(map.begin()->second.get()) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

Sprite* AssetStore::AddSprite(Sprite sprite) { return Put(sprites_, std::move(sprite), replacedSprites_); }
AudioClip* AssetStore::AddClip(AudioClip clip) { return Put(clips_, std::move(clip), replacedClips_); }
TextAsset* AssetStore::AddText(TextAsset text) { return Put(texts_, std::move(text), replacedTexts_); }
// A second root under the same name simply takes the place of the first.
void AssetStore::AddTemplate(std::string name, SceneObject* root) { templates_[std::move(name)] = root; }

std::string AssetStore::FilePlace(std::string_view relative) const {
  if (locateFile) return locateFile(relative);
  // With neither a locator nor a folder, the path is returned unchanged and so is relative to the
  // working directory.
  if (contentFolder.empty()) return std::string(relative);
  return (std::filesystem::path(contentFolder) / relative).string();
}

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
    // A template registered with a null root counts as not contained.
    case AssetKind::Template: return FindTemplate(name) != nullptr;
  }
  return false;
}

}  // namespace tarvix::platform
