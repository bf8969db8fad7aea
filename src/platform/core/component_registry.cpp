/*
 * Maps type names to creators and field lists, which content uses to build components and
 * instantiation uses to redirect their references.
 */
#include "platform/core/component_registry.h"

#include "platform/core/component.h"

namespace tarvix::platform {

const FieldInfo* ComponentType::FindField(std::string_view field) const {
  for (const FieldInfo& f : fields) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

ComponentType& ComponentRegistry::Register(std::string name, std::function<std::unique_ptr<Component>()> create) {
  // The key is copied before `name` is moved from on the next line. Registering a known name
  // reuses its entry, so earlier pointers to it stay valid but see the new contents.
  ComponentType& type = types_[name];
  type.name = std::move(name);
  type.create = std::move(create);
  type.fields.clear();
  return type;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
  const ComponentType* type = Find(name);
  // An unknown name and a type without a creator both give nullptr.
  return type && type->create ? type->create() : nullptr;
}

void ComponentRegistry::Remap(Component& copy, const RemapTable& table) const {
  const ComponentType* type = Find(copy.TypeName());
  // A component of an unregistered type keeps its references unchanged.
  if (!type) return;
  for (const FieldInfo& field : type->fields) {
    if (field.remap) field.remap(copy, table);
  }
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : types_) names.push_back(name);
  return names;
}

}  // namespace tarvix::platform
