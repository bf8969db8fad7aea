// Assets by name and kind: sprites, sound clips, text assets and object
// templates. Content (built-in descriptions or an asset bundle) fills a store;
// components refer to assets by pointer for as long as the store lives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace tarvix::platform {

class SceneObject;

enum class AssetKind { Sprite, Clip, Text, Template };

struct Sprite {
  std::string name;
  float width = 1.0f;   // world units at scale 1
  float height = 1.0f;
  std::string image;    // file of the picture, relative to the content folder; empty: drawn as a flat shape
  std::uint32_t colour = 0xffffffff;  // RGBA tint used when there is no picture
  // The sprite's own bounds, centred on its pivot, before any scale.
  Rect Bounds() const { return {-width / 2, -height / 2, width / 2, height / 2}; }
};

struct AudioClip {
  std::string name;
  float length = 0.25f;  // seconds
  std::string file;      // sound file, relative to the content folder; empty: silent placeholder
};

struct TextAsset {
  std::string name;
  std::string text;
};

class AssetStore {
 public:
  Sprite* AddSprite(Sprite sprite);
  AudioClip* AddClip(AudioClip clip);
  TextAsset* AddText(TextAsset text);
  void AddTemplate(std::string name, SceneObject* root);

  const Sprite* FindSprite(std::string_view name) const;
  const AudioClip* FindClip(std::string_view name) const;
  const TextAsset* FindText(std::string_view name) const;
  SceneObject* FindTemplate(std::string_view name) const;
  bool Contains(std::string_view name, AssetKind kind) const;

  // Where a sprite's image or a clip's file, a path relative to the content,
  // is opened: where `locateFile` says (the content loader sets it to its
  // source's, which knows which of its folders holds the file), else below
  // contentFolder.
  std::string contentFolder;
  std::function<std::string(std::string_view relative)> locateFile;
  std::string FilePlace(std::string_view relative) const;

  // Picture and sound files held in memory (an asset bundle's), by the name a
  // sprite's `image` or a clip's `file` gives them; such a name starts with
  // kMemoryFilePrefix and is never looked for in the content folder.
  static constexpr std::string_view kMemoryFilePrefix = "memory:";
  void AddMemoryFile(std::string name, std::shared_ptr<const std::string> bytes) {
    memoryFiles_[std::move(name)] = std::move(bytes);
  }
  // nullptr when no file of that name is held.
  std::shared_ptr<const std::string> MemoryFile(std::string_view name) const {
    auto it = memoryFiles_.find(name);
    return it == memoryFiles_.end() ? nullptr : it->second;
  }

 private:
  template <class T>
  using Named = std::map<std::string, std::unique_ptr<T>, std::less<>>;
  Named<Sprite> sprites_;
  Named<AudioClip> clips_;
  Named<TextAsset> texts_;
  std::map<std::string, SceneObject*, std::less<>> templates_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> memoryFiles_;
  // Assets replaced under their names, kept for the objects that still point at them.
  std::vector<std::unique_ptr<Sprite>> replacedSprites_;
  std::vector<std::unique_ptr<AudioClip>> replacedClips_;
  std::vector<std::unique_ptr<TextAsset>> replacedTexts_;
};

}  // namespace tarvix::platform
