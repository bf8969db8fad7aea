#include "controller/game_content_check.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "controller/game_components.h"
#include "controller/game_root_layout.h"
#include "platform/backend.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/content/engine_components.h"
#include "platform/engine.h"

namespace tarvix {
namespace {

using nlohmann::json;

// The description of the object at a child-index path. Only the path's own
// steps are walked, so a description's depth costs nothing here.
const json* ObjectAt(const json& root, std::string_view path) {
  const json* at = &root;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
    if (ec != std::errc() || end != step.data() + step.size() || !at->is_object()) return nullptr;
    auto children = at->find("children");
    if (children == at->end() || !children->is_array() || index >= children->size()) return nullptr;
    at = &(*children)[index];
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return at->is_object() ? at : nullptr;
}

bool Carries(const json& object, std::string_view type) {
  auto components = object.find("components");
  if (components == object.end() || !components->is_array()) return false;
  for (const json& component : *components) {
    if (!component.is_object()) continue;
    auto name = component.find("type");
    if (name != component.end() && name->is_string() && name->get_ref<const std::string&>() == type) return true;
  }
  return false;
}

// A template's description, or the reason there is none.
std::optional<json> Description(const platform::AssetBundle& bundle, const std::string& name, std::string& error) {
  const std::string quoted = "\"" + name + "\"";
  if (!bundle.Contains(name, platform::AssetKind::Template)) {
    error = "asset bundle: no template " + quoted;
    return std::nullopt;
  }
  const std::string* text = bundle.TemplateDescription(name);
  if (!text) {
    error = "asset bundle: template " + quoted + " is no longer held (the bundle was released)";
    return std::nullopt;
  }
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) {
    error = "asset bundle: template " + quoted + " is not a JSON object";
    return std::nullopt;
  }
  return doc;
}

std::optional<std::string> CheckGameRoot(const json& root, const std::string& name) {
  for (const game_root::Place& place : game_root::kPlaces) {
    const json* object = ObjectAt(root, place.path);
    if (!object) return "asset bundle: template \"" + name + "\" has no object at " + game_root::Describe(place);
    if (!place.component.empty() && !Carries(*object, place.component)) {
      return "asset bundle: template \"" + name + "\": object " + game_root::Describe(place) + " has no " +
             std::string(place.component);
    }
  }
  return std::nullopt;
}

// The machine of a scratch engine that only builds templates: no frame ever runs.
class NoMachine final : public platform::Backend, platform::AudioDevice {
 public:
  double Now() override { return 0.0; }
  void PollEvents(std::vector<platform::InputEvent>&) override {}
  platform::ScreenSize Screen() const override { return {}; }
  platform::RuntimePlatform Platform() const override { return platform::RuntimePlatform::Desktop; }
  void Present(platform::Engine&) override {}
  void EndFrame(const platform::Time&) override {}
  platform::AudioDevice& Audio() override { return *this; }
  int OpenSource() override { return 0; }
  int Start(int, const platform::AudioClip&, bool, bool) override { return -1; }
  void Stop(int) override {}
  void SetMuted(int, bool) override {}
};

// Builds every template the binding builds, with the content loader and the
// component types the game runs with, in an engine of its own: whatever the
// game would refuse when it binds the bundle (an unknown component type or
// field, a field value of the wrong kind) is refused here, in the loader's own
// words.
std::optional<std::string> CheckTemplatesBuild(const platform::AssetBundle& bundle, const std::string& gameTemplate) {
  // The root last: it refers to the others, so a fault of a block is told
  // under the block's own name.
  std::vector<std::string> names{std::string(game_root::kCellTemplate)};
  for (int i = 1; i <= game_root::kBlockVariantCount; ++i) names.push_back(game_root::BlockVariantName(i));
  names.push_back(gameTemplate);
  NoMachine machine;
  platform::Engine scratch(machine);
  platform::RegisterEngineComponents(scratch.Registry());
  RegisterGameComponents(scratch.Registry());
  std::string error;
  if (bundle.BuildsIn(scratch, names, &error)) return std::nullopt;
  return error;
}

}  // namespace

std::optional<std::string> CheckGameBundle(const platform::AssetBundle& bundle, std::string_view gameName) {
  std::string error;
  const std::string gameTemplate = game_root::GameTemplateName(gameName);
  std::optional<json> root = Description(bundle, gameTemplate, error);
  if (!root) return error;
  if (auto wrong = CheckGameRoot(*root, gameTemplate)) return wrong;

  if (!Description(bundle, std::string(game_root::kCellTemplate), error)) return error;
  for (int i = 1; i <= game_root::kBlockVariantCount; ++i) {
    const std::string variant = game_root::BlockVariantName(i);
    std::optional<json> shape = Description(bundle, variant, error);
    if (!shape) return error;
    if (!ObjectAt(*shape, "0")) return "asset bundle: template \"" + variant + "\" has no block at 0";
  }

  auto need = [&](std::string_view name, platform::AssetKind kind, const char* what) -> std::optional<std::string> {
    if (bundle.Contains(name, kind)) return std::nullopt;
    return "asset bundle: no " + std::string(what) + " \"" + std::string(name) + "\"";
  };
  for (std::string_view sprite : game_root::kColourSprites) {
    if (auto missing = need(sprite, platform::AssetKind::Sprite, "sprite")) return missing;
  }
  for (std::string_view sprite : {game_root::kSoundOnSprite, game_root::kSoundOffSprite}) {
    if (auto missing = need(sprite, platform::AssetKind::Sprite, "sprite")) return missing;
  }
  for (std::string_view clip : game_root::kClips) {
    if (auto missing = need(clip, platform::AssetKind::Clip, "clip")) return missing;
  }
  return CheckTemplatesBuild(bundle, gameTemplate);
}

}  // namespace tarvix
