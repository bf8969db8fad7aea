// Turns scene descriptions (JSON object trees) into templates, and a content
// folder's manifest into assets: sprites, clips, text assets and templates.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.h"

namespace tarvix::platform {

class ContentSource;
class Engine;
class SceneObject;

// Objects inside objects, counting the template's root as the first. The game's
// deepest tree has six; the cap keeps a hostile description from exhausting the
// stack (building and instantiating both walk the tree).
inline constexpr int kMaxTemplateDepth = 64;
// Lists and objects inside each other in a description's text: each object's
// children sit in a list, and field values hold lists and objects of their own,
// so a description may nest deeper than its objects, but no deeper than this.
inline constexpr int kMaxDescriptionNesting = 4 * kMaxTemplateDepth;

struct ContentLoadResult {
  bool ok = false;
  std::string error;               // "file: where: what", when not ok
  std::vector<std::string> scene;  // template names to instantiate at start, in order
};

// One entry of a manifest list, with its place for messages ("FILE: LIST[INDEX]").
template <class T>
struct ManifestEntry {
  T value;
  std::string where;
};
struct ManifestText {
  std::string name;
  std::string file;
};
// A manifest as the game takes it: every list a list, every name and file a
// text, every size a number a float holds, every colour "#rrggbb" or
// "#rrggbbaa". Sprite images and clip files are paths below the content root
// (empty when none is given). Content folders and asset bundles share it.
struct Manifest {
  std::vector<ManifestEntry<Sprite>> sprites;
  std::vector<ManifestEntry<AudioClip>> clips;
  std::vector<ManifestEntry<ManifestText>> texts;
  std::vector<ManifestEntry<std::string>> templates;  // description files
  std::vector<ManifestEntry<std::string>> scene;      // template names
};
// None, with `error` set to "ORIGIN: where: what", when the text is not such a
// manifest. `origin` names the manifest in messages.
std::optional<Manifest> ReadManifest(std::string_view text, const std::string& origin, std::string* error);

// Reads folder/manifest.json and everything it lists into the engine's assets.
ContentLoadResult LoadContentFolder(Engine& engine, const std::filesystem::path& folder);
// The same from any content source: a folder, several read as one, or the
// assets packed into an Android package. Pictures and sounds are opened where
// the source locates them, so the assets keep the source.
ContentLoadResult LoadContent(Engine& engine, std::shared_ptr<const ContentSource> source);

// One description file of templates to build together.
struct TemplateFile {
  std::string_view description;
  std::string origin;  // names the file in messages
};
// Builds templates that may name each other in any order, each under its root
// object's name in the store: first every tree, then every field, so that a
// field may name a template listed after its own. On failure, with `error` set
// to "ORIGIN: where: what", none of them stays and the store gives again what
// it gave before.
bool LoadTemplates(Engine& engine, const std::vector<TemplateFile>& files, std::string* error);

// Builds one template from a description. References to other templates and
// to assets resolve through the engine's asset store. Returns nullptr and sets
// `error` when the description is bad. `origin` names the source in messages.
SceneObject* LoadTemplate(Engine& engine, std::string_view description, std::string_view origin, std::string* error);

}  // namespace tarvix::platform
