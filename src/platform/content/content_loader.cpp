#include "platform/content/content_loader.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/content/field_source.h"
#include "platform/engine.h"

namespace tarvix::platform {
namespace {

using nlohmann::json;

struct LoadFailure {
  std::string message;
};

// One tree being loaded: its objects by path, so that references of the same
// description resolve.
struct TreeContext {
  Engine& engine;
  std::string origin;
  SceneObject* root = nullptr;
};

class JsonFieldSource : public FieldSource {
 public:
  JsonFieldSource(const json& value, const TreeContext& tree, std::string where)
      : value_(value), tree_(tree), where_(std::move(where)) {}

  bool Bool() const override {
    if (!value_.is_boolean()) Fail("expected true or false");
    return value_.get<bool>();
  }
  int Int() const override {
    if (!value_.is_number()) Fail("expected a number");
    return static_cast<int>(value_.get<double>());
  }
  float Float() const override {
    if (!value_.is_number()) Fail("expected a number");
    return value_.get<float>();
  }
  std::string String() const override {
    if (!value_.is_string()) Fail("expected a text");
    return value_.get<std::string>();
  }
  Vec2 Vector2() const override {
    if (!value_.is_array() || value_.size() != 2 || !value_[0].is_number() || !value_[1].is_number()) {
      Fail("expected [x, y]");
    }
    return {value_[0].get<float>(), value_[1].get<float>()};
  }
  Vec3 Vector3(float defaultZ) const override {
    if (!value_.is_array() || value_.size() < 2 || value_.size() > 3) Fail("expected [x, y] or [x, y, z]");
    for (const auto& v : value_) {
      if (!v.is_number()) Fail("expected numbers");
    }
    return {value_[0].get<float>(), value_[1].get<float>(), value_.size() == 3 ? value_[2].get<float>() : defaultZ};
  }
  std::uint32_t Colour() const override { return ParseColour(value_, *this); }

  const Sprite* SpriteRef() const override { return Asset("sprite", [&](auto n) { return tree_.engine.Assets().FindSprite(n); }); }
  const AudioClip* ClipRef() const override { return Asset("clip", [&](auto n) { return tree_.engine.Assets().FindClip(n); }); }
  const TextAsset* TextRef() const override { return Asset("text", [&](auto n) { return tree_.engine.Assets().FindText(n); }); }

  SceneObject* ObjectRef() const override {
    if (value_.is_null()) return nullptr;
    if (value_.is_object() && value_.contains("template")) {
      return Asset("template", [&](auto n) { return tree_.engine.Assets().FindTemplate(n); });
    }
    return Object();
  }
  Component* ComponentRef() const override {
    if (value_.is_null()) return nullptr;
    SceneObject* o = Object();
    if (!value_.contains("component") || !value_["component"].is_string()) Fail("expected {\"object\": path, \"component\": type}");
    const std::string type = value_["component"].get<std::string>();
    for (const auto& c : o->Components()) {
      if (c->TypeName() == type) return c.get();
    }
    Fail("no " + type + " on object \"" + value_["object"].get<std::string>() + "\"");
    return nullptr;
  }

  std::size_t ListSize() const override {
    if (!value_.is_array()) Fail("expected a list");
    return value_.size();
  }
  std::unique_ptr<FieldSource> Element(std::size_t index) const override {
    return std::make_unique<JsonFieldSource>(value_.at(index), tree_, where_ + "[" + std::to_string(index) + "]");
  }

  void Fail(const std::string& message) const override { throw LoadFailure{where_ + ": " + message}; }

  static std::uint32_t ParseColour(const json& v, const FieldSource& source) {
    if (!v.is_string()) source.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    const std::string s = v.get<std::string>();
    if (s.size() != 7 && s.size() != 9) source.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    std::uint32_t rgba = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), rgba, 16);
    if (s[0] != '#' || ec != std::errc() || end != s.data() + s.size()) source.Fail("bad colour \"" + s + "\"");
    return s.size() == 7 ? (rgba << 8) | 0xffu : rgba;
  }

 private:
  template <class Find>
  auto Asset(const char* kind, Find find) const -> decltype(find(std::string())) {
    if (value_.is_null()) return nullptr;
    if (!value_.is_object() || !value_.contains(kind) || !value_[kind].is_string()) {
      Fail(std::string("expected {\"") + kind + "\": name}");
    }
    const std::string name = value_[kind].get<std::string>();
    auto found = find(name);
    if (!found) Fail(std::string("no ") + kind + " named \"" + name + "\"");
    return found;
  }

  SceneObject* Object() const {
    if (!value_.is_object() || !value_.contains("object") || !value_["object"].is_string()) {
      Fail("expected {\"object\": path}");
    }
    const std::string path = value_["object"].get<std::string>();
    SceneObject* o = tree_.root->ChildAt(path);
    if (!o) Fail("no object at path \"" + path + "\"");
    return o;
  }

  const json& value_;
  const TreeContext& tree_;
  std::string where_;
};

Vec3 ReadPlacement(const json& node, const char* key, float defaultValue, const TreeContext& tree, const std::string& where) {
  if (!node.contains(key)) return {defaultValue, defaultValue, defaultValue};
  JsonFieldSource source(node[key], tree, where + "." + key);
  return source.Vector3(defaultValue == 1.0f ? 1.0f : 0.0f);
}

struct PendingFields {
  Component* component;
  const ComponentType* type;
  const json* description;
  std::string where;
};

SceneObject* BuildObject(const json& node, SceneObject* parent, TreeContext& tree, const std::string& where,
                         std::vector<PendingFields>& pending) {
  if (!node.is_object()) throw LoadFailure{where + ": expected an object description"};
  const std::string name = node.value("name", std::string("Object"));
  Scene& scene = tree.engine.GetScene();
  // Children are created inside the template tree, so they are template objects too.
  SceneObject* object = parent ? scene.CreateObject(name, parent) : scene.CreateTemplate(name);
  if (!tree.root) tree.root = object;
  if (node.contains("active")) {
    if (!node["active"].is_boolean()) throw LoadFailure{where + ".active: expected true or false"};
    object->SetActive(node["active"].get<bool>());
  }
  object->SetLocalPosition(ReadPlacement(node, "position", 0.0f, tree, where));
  object->SetLocalScale(ReadPlacement(node, "scale", 1.0f, tree, where));

  if (node.contains("components")) {
    const json& components = node["components"];
    if (!components.is_array()) throw LoadFailure{where + ".components: expected a list"};
    for (std::size_t i = 0; i < components.size(); ++i) {
      const json& c = components[i];
      const std::string at = where + ".components[" + std::to_string(i) + "]";
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) throw LoadFailure{at + ": expected {\"type\": name, ...}"};
      const std::string typeName = c["type"].get<std::string>();
      const ComponentType* type = tree.engine.Registry().Find(typeName);
      if (!type) throw LoadFailure{at + ": unknown component type \"" + typeName + "\""};
      Component* component = object->AddComponent(type->create());
      pending.push_back({component, type, &c, at + "(" + typeName + ")"});
    }
  }
  if (node.contains("children")) {
    const json& children = node["children"];
    if (!children.is_array()) throw LoadFailure{where + ".children: expected a list"};
    for (std::size_t i = 0; i < children.size(); ++i) {
      BuildObject(children[i], object, tree, where + "/" + std::to_string(i), pending);
    }
  }
  return object;
}

// The whole tree exists before any field is set, so references to objects of the
// same description resolve whatever their order.
void SetFields(const std::vector<PendingFields>& pending, const TreeContext& tree) {
  for (const PendingFields& p : pending) {
    for (const auto& [key, value] : p.description->items()) {
      if (key == "type") continue;
      const FieldInfo* field = p.type->FindField(key);
      if (!field) throw LoadFailure{p.where + ": unknown field \"" + key + "\""};
      JsonFieldSource source(value, tree, p.where + "." + key);
      field->read(*p.component, source);
    }
  }
}

std::optional<json> ParseFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  json doc = json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded()) {
    *error = file.string() + ": not valid JSON";
    return std::nullopt;
  }
  return doc;
}

SceneObject* LoadTemplateJson(Engine& engine, const json& doc, std::string_view origin, std::string* error) {
  TreeContext tree{engine, std::string(origin)};
  std::vector<PendingFields> pending;
  try {
    BuildObject(doc, nullptr, tree, "root", pending);
    SetFields(pending, tree);
  } catch (const LoadFailure& failure) {
    if (error) *error = std::string(origin) + ": " + failure.message;
    if (tree.root) engine.GetScene().DestroyTemplate(tree.root);
    return nullptr;
  } catch (const json::exception& e) {
    if (error) *error = std::string(origin) + ": " + e.what();
    if (tree.root) engine.GetScene().DestroyTemplate(tree.root);
    return nullptr;
  }
  return tree.root;
}

}  // namespace

SceneObject* LoadTemplate(Engine& engine, std::string_view description, std::string_view origin, std::string* error) {
  json doc = json::parse(description, nullptr, false);
  if (doc.is_discarded()) {
    if (error) *error = std::string(origin) + ": not valid JSON";
    return nullptr;
  }
  return LoadTemplateJson(engine, doc, origin, error);
}

ContentLoadResult LoadContentFolder(Engine& engine, const std::filesystem::path& folder) {
  ContentLoadResult result;
  const std::filesystem::path manifestPath = folder / "manifest.json";
  std::optional<json> manifest = ParseFile(manifestPath, &result.error);
  if (!manifest) return result;
  AssetStore& assets = engine.Assets();
  assets.contentFolder = folder.string();
  const std::string origin = manifestPath.string();
  try {
    const json& m = *manifest;
    for (const json& s : m.value("sprites", json::array())) {
      Sprite sprite;
      sprite.name = s.at("name").get<std::string>();
      sprite.width = s.value("width", 1.0f);
      sprite.height = s.value("height", 1.0f);
      sprite.image = s.value("image", std::string());
      if (s.contains("colour")) {
        TreeContext none{engine, origin};
        JsonFieldSource source(s["colour"], none, "sprite " + sprite.name + ".colour");
        sprite.colour = JsonFieldSource::ParseColour(s["colour"], source);
      }
      assets.AddSprite(std::move(sprite));
    }
    for (const json& c : m.value("clips", json::array())) {
      AudioClip clip;
      clip.name = c.at("name").get<std::string>();
      clip.length = c.value("length", 0.25f);
      clip.file = c.value("file", std::string());
      assets.AddClip(std::move(clip));
    }
    for (const json& t : m.value("texts", json::array())) {
      TextAsset text;
      text.name = t.at("name").get<std::string>();
      std::ifstream in(folder / t.at("file").get<std::string>(), std::ios::binary);
      if (!in) throw LoadFailure{"text \"" + text.name + "\": cannot read " + t.at("file").get<std::string>()};
      std::stringstream buffer;
      buffer << in.rdbuf();
      text.text = buffer.str();
      assets.AddText(std::move(text));
    }
    // Templates are built in two rounds: first every tree, so that a template's
    // fields may name templates listed after it.
    struct Loaded {
      json doc;
      std::string origin;
      SceneObject* root;
      std::vector<PendingFields> pending;
      TreeContext tree;
    };
    std::vector<std::unique_ptr<Loaded>> loaded;
    for (const json& entry : m.value("templates", json::array())) {
      const std::filesystem::path file = folder / entry.get<std::string>();
      std::optional<json> doc = ParseFile(file, &result.error);
      if (!doc) return result;
      auto l = std::make_unique<Loaded>(Loaded{std::move(*doc), file.string(), nullptr, {}, TreeContext{engine, file.string()}});
      try {
        l->root = BuildObject(l->doc, nullptr, l->tree, "root", l->pending);
      } catch (const LoadFailure& failure) {
        throw LoadFailure{file.string() + ": " + failure.message};
      }
      assets.AddTemplate(l->root->Name(), l->root);
      loaded.push_back(std::move(l));
    }
    for (auto& l : loaded) {
      try {
        SetFields(l->pending, l->tree);
      } catch (const LoadFailure& failure) {
        throw LoadFailure{l->origin + ": " + failure.message};
      }
    }
    for (const json& name : m.value("scene", json::array())) {
      result.scene.push_back(name.get<std::string>());
      if (!assets.FindTemplate(result.scene.back())) throw LoadFailure{origin + ": scene names unknown template \"" + result.scene.back() + "\""};
    }
  } catch (const LoadFailure& failure) {
    result.error = failure.message;
    return result;
  } catch (const json::exception& e) {
    result.error = origin + ": " + e.what();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace tarvix::platform
