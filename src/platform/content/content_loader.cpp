/*
 * Builds object trees from JSON descriptions and fills the engine's asset store from a manifest. A
 * tree is built in two passes: BuildObject creates objects and default components and queues each
 * component's JSON, then SetFields reads the queued values through JsonFieldSource, which resolves
 * references against the finished tree and the store. LoadTemplates runs the first pass over every
 * file before the second, so files can refer to one another. Errors travel as LoadFailure or
 * json::exception until an entry point turns them into a message. LoadContent takes the manifest
 * first, then sprites, clips, texts, templates and scene names.
 */
#include "platform/content/content_loader.h"
#include "platform/content/content_source.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/content/colour_text.h"
#include "platform/content/field_source.h"
#include "platform/engine.h"

namespace tarvix::platform {
namespace {

using nlohmann::json;

// What the message holds depends on who throws. Tree loading writes only the place inside the
// description, such as "root/0.components[1](Type).field: expected a number", and the catching
// function puts the origin in front; manifest code writes the origin into the message itself, so
// its catch adds nothing.
struct LoadFailure {
  std::string message;
};

// Numbers of a description are checked against their field's range before they
// are converted: a converted out-of-range value is undefined behaviour.
float ToFloat(const nlohmann::json& value, const std::string& where) {
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max()) {
    throw LoadFailure{where + ": " + "number out of range"};
  }
  return static_cast<float>(number);
}

// A colour of a description or a manifest; `fail` throws with the reason.
template <class Failing>
std::uint32_t ReadColour(const json& v, const Failing& fail) {
  // `fail` must not return: each step after it relies on the check having held, down to
  // dereferencing `rgba`.
  if (!v.is_string()) fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
  const std::string s = v.get<std::string>();
  if (s.size() != 7 && s.size() != 9) fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
  const std::optional<std::uint32_t> rgba = ParseColourText(s);
  if (!rgba) fail("bad colour \"" + s + "\"");
  return *rgba;
}

// One tree being loaded: its objects by path, so that references of the same
// description resolve.
struct TreeContext {
  Engine& engine;
  std::string origin;
  // Null until BuildObject creates the first object. Object references are looked up from here,
  // and on failure it is the handle by which the partial tree is destroyed; while it is null there
  // is nothing to destroy.
  SceneObject* root = nullptr;
};

// Presents one JSON value to a component's field reader. Getters check the JSON type first and
// call Fail, which throws, so the code after a check may assume that it held. The value and the
// tree are held by reference, so the document and the TreeContext must outlive the source.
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
    // Compared as a double so that the bounds can lie just outside int: 2147483647.9 passes and
    // truncates to 2147483647, while 2147483648 fails. The negated test also refuses a NaN.
    const double number = value_.get<double>();
    // Whole numbers of any size are integers to the parser; fractions truncate.
    if (!(number > -2147483649.0 && number < 2147483648.0)) {
      Fail("expected a whole number from -2147483648 to 2147483647");
    }
    return static_cast<int>(number);
  }
  float Float() const override {
    if (!value_.is_number()) Fail("expected a number");
    return ToFloat(value_, where_);
  }
  std::string String() const override {
    if (!value_.is_string()) Fail("expected a text");
    return value_.get<std::string>();
  }
  Vec2 Vector2() const override {
    if (!value_.is_array() || value_.size() != 2 || !value_[0].is_number() || !value_[1].is_number()) {
      Fail("expected [x, y]");
    }
    return {ToFloat(value_[0], where_), ToFloat(value_[1], where_)};
  }
  Vec3 Vector3(float defaultZ) const override {
    if (!value_.is_array() || value_.size() < 2 || value_.size() > 3) Fail("expected [x, y] or [x, y, z]");
    for (const auto& v : value_) {
      if (!v.is_number()) Fail("expected numbers");
    }
    return {ToFloat(value_[0], where_), ToFloat(value_[1], where_),
            value_.size() == 3 ? ToFloat(value_[2], where_) : defaultZ};
  }
  std::uint32_t Colour() const override { return ParseColour(value_, *this); }

  const Sprite* SpriteRef() const override { return Asset("sprite", [&](auto n) { return tree_.engine.Assets().FindSprite(n); }); }
  const AudioClip* ClipRef() const override { return Asset("clip", [&](auto n) { return tree_.engine.Assets().FindClip(n); }); }
  const TextAsset* TextRef() const override { return Asset("text", [&](auto n) { return tree_.engine.Assets().FindText(n); }); }

  // Null means no object. A "template" key is tried first and looks in the asset store, so it wins
  // when "object" is present too; otherwise the path is resolved inside the tree being loaded.
  SceneObject* ObjectRef() const override {
    if (value_.is_null()) return nullptr;
    if (value_.is_object() && value_.contains("template")) {
      return Asset("template", [&](auto n) { return tree_.engine.Assets().FindTemplate(n); });
    }
    return Object();
  }
  Component* ComponentRef() const override {
    if (value_.is_null()) return nullptr;
    // Object() runs first because it also proves that the value is a JSON object with a text
    // "object", which the lookups and the failure message below depend on.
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
    return ReadColour(v, [&](const std::string& message) { source.Fail(message); });
  }

 private:
  // Shared by the named references: `kind` is both the expected key and the word used in messages.
  // JSON null is accepted as no reference and gives a null pointer, whereas a name that `find`
  // does not know is a failure.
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
    // Paths start at the tree's root, not at the object that owns the field. This relies on the
    // whole tree existing, which holds because references are resolved from SetFields, after
    // BuildObject has finished.
    SceneObject* o = tree_.root->ChildAt(path);
    if (!o) Fail("no object at path \"" + path + "\"");
    return o;
  }

  const json& value_;
  const TreeContext& tree_;
  std::string where_;
};

// A missing key sets all three parts to the default. When only z is missing, it is 0 for a
// position and 1 for a scale, so "scale": [2, 3] gives (2, 3, 1) and does not flatten the object.
Vec3 ReadPlacement(const json& node, const char* key, float defaultValue, const TreeContext& tree, const std::string& where) {
  if (!node.contains(key)) return {defaultValue, defaultValue, defaultValue};
  JsonFieldSource source(node[key], tree, where + "." + key);
  return source.Vector3(defaultValue == 1.0f ? 1.0f : 0.0f);
}

// A component waiting for its fields. `description` points into the parsed document, so the
// document must stay alive and unmodified until SetFields has run.
struct PendingFields {
  Component* component;
  const ComponentType* type;
  const json* description;
  std::string where;
};

// Creates one object, its components and, recursively, its children, without setting component
// fields. A null `parent` makes the object the root of a new template. On a throw the objects made
// so far remain, for the caller to destroy through `tree.root`.
SceneObject* BuildObject(const json& node, SceneObject* parent, TreeContext& tree, const std::string& where,
                         std::vector<PendingFields>& pending, int depth = 1) {
  if (!node.is_object()) throw LoadFailure{where + ": expected an object description"};
  // The root has depth 1, so with a cap of 64 the 64th level is built and the 65th throws before
  // its object is created, which bounds the recursion.
  if (depth > kMaxTemplateDepth) {
    throw LoadFailure{where + ": objects nested more than " + std::to_string(kMaxTemplateDepth) + " deep"};
  }
  if (node.contains("name") && !node["name"].is_string()) throw LoadFailure{where + ".name: expected a text"};
  const std::string name = node.value("name", std::string("Object"));
  Scene& scene = tree.engine.GetScene();
  // Children are created inside the template tree, so they are template objects too.
  SceneObject* object = parent ? scene.CreateObject(name, parent) : scene.CreateTemplate(name);
  // Set as soon as the root exists, not at the end, so that a failure in any later step leaves the
  // caller a tree to destroy.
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
      BuildObject(children[i], object, tree, where + "/" + std::to_string(i), pending, depth + 1);
    }
  }
  return object;
}

// The whole tree exists before any field is set, so references to objects of the
// same description resolve whatever their order.
void SetFields(const std::vector<PendingFields>& pending, const TreeContext& tree) {
  for (const PendingFields& p : pending) {
    for (const auto& [key, value] : p.description->items()) {
      // Already consumed by BuildObject to pick the component type; without the skip it would be
      // looked up as a field.
      if (key == "type") continue;
      const FieldInfo* field = p.type->FindField(key);
      if (!field) throw LoadFailure{p.where + ": unknown field \"" + key + "\""};
      JsonFieldSource source(value, tree, p.where + "." + key);
      field->read(*p.component, source);
    }
  }
}

// Builds one tree and hands it to the caller without adding it to the store, which LoadTemplates
// does for its own trees. Either kind of exception destroys the partial tree.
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

// One element of a manifest list, with its place for messages.
struct Entry {
  const json& value;
  std::string where;  // "FILE: LIST[INDEX]"
};

std::vector<Entry> Entries(const json& manifest, const char* list, const std::string& origin) {
  std::vector<Entry> entries;
  if (!manifest.contains(list)) return entries;
  const json& items = manifest[list];
  if (!items.is_array()) throw LoadFailure{origin + ": " + list + ": expected a list"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    entries.push_back({items[i], origin + ": " + list + "[" + std::to_string(i) + "]"});
  }
  return entries;
}

// Without a `fallback` the key is required. This is also where an entry that is not an object is
// refused, so it must be called before FloatMember, whose contains() would merely answer false for
// such an entry and yield the fallback.
std::string TextMember(const Entry& entry, const char* key, std::optional<std::string> fallback) {
  if (!entry.value.is_object()) throw LoadFailure{entry.where + ": expected an object"};
  if (!entry.value.contains(key)) {
    if (fallback) return *fallback;
    throw LoadFailure{entry.where + "." + key + ": missing"};
  }
  const json& v = entry.value[key];
  if (!v.is_string()) throw LoadFailure{entry.where + "." + key + ": expected a text"};
  return v.get<std::string>();
}

float FloatMember(const Entry& entry, const char* key, float fallback) {
  if (!entry.value.contains(key)) return fallback;
  const json& v = entry.value[key];
  if (!v.is_number()) throw LoadFailure{entry.where + "." + key + ": expected a number"};
  return ToFloat(v, entry.where + "." + key);
}

std::vector<ManifestEntry<std::string>> Names(const json& manifest, const char* list, const std::string& origin,
                                              const char* expected) {
  std::vector<ManifestEntry<std::string>> names;
  for (const Entry& e : Entries(manifest, list, origin)) {
    if (!e.value.is_string()) throw LoadFailure{e.where + ": expected " + expected};
    names.push_back({e.value.get<std::string>(), e.where});
  }
  return names;
}

Manifest ReadManifestJson(const json& m, const std::string& origin) {
  if (!m.is_object()) throw LoadFailure{origin + ": expected an object"};
  Manifest manifest;
  for (const Entry& s : Entries(m, "sprites", origin)) {
    Sprite sprite;
    sprite.name = TextMember(s, "name", std::nullopt);
    sprite.width = FloatMember(s, "width", 1.0f);
    sprite.height = FloatMember(s, "height", 1.0f);
    sprite.image = TextMember(s, "image", std::string());
    if (s.value.contains("colour")) {
      const std::string where = s.where + ".colour";
      sprite.colour = ReadColour(s.value["colour"], [&](const std::string& message) {
        throw LoadFailure{where + ": " + message};
      });
    }
    manifest.sprites.push_back({std::move(sprite), s.where});
  }
  for (const Entry& c : Entries(m, "clips", origin)) {
    AudioClip clip;
    clip.name = TextMember(c, "name", std::nullopt);
    clip.length = FloatMember(c, "length", 0.25f);
    clip.file = TextMember(c, "file", std::string());
    manifest.clips.push_back({std::move(clip), c.where});
  }
  for (const Entry& t : Entries(m, "texts", origin)) {
    ManifestText text;
    text.name = TextMember(t, "name", std::nullopt);
    text.file = TextMember(t, "file", std::nullopt);
    manifest.texts.push_back({std::move(text), t.where});
  }
  manifest.templates = Names(m, "templates", origin, "a file name");
  manifest.scene = Names(m, "scene", origin, "a template name");
  return manifest;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kWaveSignature = "RIFF????WAVE";  // '?': any byte (the chunk size)

// Pictures and sounds are decoded by the backend, which falls back quietly (a
// plain shape, silence); a file that is missing or of the wrong kind is named
// in the log here so that the fallback is never a mystery.
void CheckMediaFile(Engine& engine, const ContentSource& source, const std::string& file, std::string_view signature,
                    const std::string& where, const char* kind, const char* fallback) {
  std::string error;
  std::optional<std::string> head = source.ReadPrefix(file, signature.size(), error);
  if (!head) {
    engine.GetLog().Error(where + ": " + file + " is missing; " + fallback);
    return;
  }
  // The length is compared first so that the loop does not index past the end of a file shorter
  // than the signature.
  bool matches = head->size() == signature.size();
  for (std::size_t i = 0; matches && i < signature.size(); ++i) {
    matches = signature[i] == '?' || signature[i] == (*head)[i];
  }
  if (!matches) engine.GetLog().Error(where + ": " + file + " is not " + kind + "; " + fallback);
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

bool LoadTemplates(Engine& engine, const std::vector<TemplateFile>& files, std::string* error) {
  struct Loaded {
    json doc;
    const std::string& origin;
    std::vector<PendingFields> pending;
    TreeContext tree;
    SceneObject* before;  // what the store gave under the root's name
  };
  std::vector<std::unique_ptr<Loaded>> loaded;
  AssetStore& assets = engine.Assets();
  const std::string* at = nullptr;  // the file being read, for messages
  std::string failure;
  try {
    for (const TemplateFile& file : files) {
      at = &file.origin;
      json doc = json::parse(file.description, nullptr, false);
      if (doc.is_discarded()) throw LoadFailure{"not valid JSON"};
      // Stored before BuildObject runs, for two reasons: the pending pointers must refer to the
      // kept document rather than the local one, and a tree that fails halfway must be in the list
      // for the clean-up to find it.
      loaded.push_back(std::make_unique<Loaded>(Loaded{std::move(doc), file.origin, {}, TreeContext{engine, file.origin}, nullptr}));
      Loaded& l = *loaded.back();
      BuildObject(l.doc, nullptr, l.tree, "root", l.pending);
      // Read before AddTemplate replaces it; afterwards the previous template could no longer be
      // found by name.
      l.before = assets.FindTemplate(l.tree.root->Name());
      // Registered while its fields are still unset: the second pass needs only the root's
      // address, so a field in the first file can name a template from the last.
      assets.AddTemplate(l.tree.root->Name(), l.tree.root);
    }
    for (auto& l : loaded) {
      at = &l->origin;
      SetFields(l->pending, l->tree);
    }
    return true;
  } catch (const LoadFailure& f) {
    failure = *at + ": " + f.message;
  } catch (const json::exception& e) {
    failure = *at + ": " + e.what();
  }
  if (error) *error = failure;
  // Undone in reverse, so that two trees of one name give back the first's predecessor.
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    Loaded& l = **it;
    if (!l.tree.root) continue;
    // Suppose the store held X as "Enemy" and two files, A then B, use that name. B's `before` is
    // A and A's is X, so undoing B and then A ends at X; forwards, it would end at A, already
    // destroyed. The test skips a tree that failed before it was registered, leaving the store as
    // it is.
    if (assets.FindTemplate(l.tree.root->Name()) == l.tree.root) assets.AddTemplate(l.tree.root->Name(), l.before);
    engine.GetScene().DestroyTemplate(l.tree.root);
  }
  return false;
}

ContentLoadResult LoadContentFolder(Engine& engine, const std::filesystem::path& folder) {
  return LoadContent(engine, std::make_shared<FolderContentSource>(folder));
}

std::optional<Manifest> ReadManifest(std::string_view text, const std::string& origin, std::string* error) {
  const json doc = json::parse(text, nullptr, false);
  try {
    if (doc.is_discarded()) throw LoadFailure{origin + ": not valid JSON"};
    return ReadManifestJson(doc, origin);
  } catch (const LoadFailure& failure) {
    if (error) *error = failure.message;
  } catch (const json::exception& e) {
    if (error) *error = origin + ": " + e.what();
  }
  return std::nullopt;
}

ContentLoadResult LoadContent(Engine& engine, std::shared_ptr<const ContentSource> shared) {
  // Taken before `shared` is moved into the locateFile function below. The reference stays good
  // afterwards because that function, kept by the asset store, then owns the source.
  const ContentSource& source = *shared;
  ContentLoadResult result;
  std::string readError;
  const std::optional<std::string> text = source.Read("manifest.json", readError);
  if (!text) {
    result.error = readError;
    return result;
  }
  const std::string origin = source.Locate("manifest.json");
  // The manifest is checked in full before the store is changed, so a malformed one leaves the
  // engine's assets as they were. Failures after this point do not take back sprites, clips and
  // texts already added.
  std::optional<Manifest> m = ReadManifest(*text, origin, &result.error);
  if (!m) return result;
  AssetStore& assets = engine.Assets();
  // Pictures and sounds are opened later, where the source locates them, so
  // the assets keep the source.
  assets.contentFolder.clear();
  assets.locateFile = [shared = std::move(shared)](std::string_view relative) { return shared->Locate(relative); };
  try {
    for (auto& [sprite, where] : m->sprites) {
      if (!sprite.image.empty()) {
        // A bad picture is logged and loading goes on. The check comes before AddSprite, which is
        // handed the sprite and its name by move.
        CheckMediaFile(engine, source, sprite.image, kPngSignature, where + " (sprite \"" + sprite.name + "\")",
                       "a PNG picture", "the sprite is drawn as its plain shape");
      }
      assets.AddSprite(std::move(sprite));
    }
    for (auto& [clip, where] : m->clips) {
      if (!clip.file.empty()) {
        CheckMediaFile(engine, source, clip.file, kWaveSignature, where + " (clip \"" + clip.name + "\")",
                       "a WAV sound", "the clip is silent");
      }
      assets.AddClip(std::move(clip));
    }
    for (const auto& [listed, where] : m->texts) {
      std::string error;
      std::optional<std::string> bytes = source.Read(listed.file, error);
      if (!bytes) throw LoadFailure{where + ": text \"" + listed.name + "\": cannot read " + listed.file};
      assets.AddText({listed.name, std::move(*bytes)});
    }
    std::vector<std::string> descriptions;
    std::vector<TemplateFile> files;
    for (const auto& [relative, where] : m->templates) {
      std::string error;
      std::optional<std::string> description = source.Read(relative, error);
      if (!description) {
        result.error = error;
        return result;
      }
      descriptions.push_back(std::move(*description));
      files.push_back({{}, source.Locate(relative)});
    }
    // The views are set only once `descriptions` has stopped growing: a reallocation moves the
    // strings, and a short string may keep its characters inside itself, so a view taken earlier
    // could dangle.
    for (std::size_t i = 0; i < files.size(); ++i) files[i].description = descriptions[i];
    if (!LoadTemplates(engine, files, &result.error)) return result;
    for (const auto& [name, where] : m->scene) {
      result.scene.push_back(name);
      // Looked up in the store after the templates are in, so a scene may also name a template
      // that was there before this manifest.
      if (!assets.FindTemplate(result.scene.back())) throw LoadFailure{origin + ": scene names unknown template \"" + result.scene.back() + "\""};
    }
  } catch (const LoadFailure& failure) {
    result.error = failure.message;
    return result;
  } catch (const json::exception& e) {
    result.error = origin + ": " + e.what();
    return result;
  }
  // Set at the end alone, so every early return above reports failure.
  result.ok = true;
  return result;
}

}  // namespace tarvix::platform
