// Component types by name, with the fields that scene content may set and that
// instantiation must remap. This is how content and code modules name types.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvix::platform {

class Component;
class SceneObject;
class FieldSource;  // platform/content: reads a field value of a scene description

// Old object or component (of a template) -> its copy in the new instance.
struct RemapTable {
  std::unordered_map<const SceneObject*, SceneObject*> objects;
  std::unordered_map<const Component*, Component*> components;
};

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const FieldSource&)> read;
  // Empty for fields that hold no reference into the scene.
  std::function<void(Component&, const RemapTable&)> remap;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  const FieldInfo* FindField(std::string_view field) const;
};

class ComponentRegistry {
 public:
  ComponentType& Register(std::string name, std::function<std::unique_ptr<Component>()> create);
  const ComponentType* Find(std::string_view name) const;
  std::unique_ptr<Component> Create(std::string_view name) const;
  // Rewrites the references of a freshly copied component.
  void Remap(Component& copy, const RemapTable& table) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, ComponentType, std::less<>> types_;
};

}  // namespace tarvix::platform
