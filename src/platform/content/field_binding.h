// Declares which fields of a component type scene content may set, and which of
// them refer into the scene (those are remapped when a tree is instantiated).
//   RegisterType<SpriteRenderer>(registry).Field("sprite", &SpriteRenderer::sprite);
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/content/field_source.h"
#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/handle.h"
#include "platform/core/scene_object.h"

namespace tarvix::platform {

namespace binding {

// Ref<SceneObject> matches this too, which is why Read and Remap test for that exact type before
// they test IsRef.
template <class M>
struct IsRef : std::false_type {};
template <class C>
struct IsRef<Ref<C>> : std::true_type {};
template <class M>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {};

// The member's C++ type picks the reader at compile time. A std::uint32_t is read as a colour, so
// a plain unsigned number needs TypeBinding::Custom instead.
template <class M>
M Read(const FieldSource& source) {
  if constexpr (std::is_same_v<M, bool>) {
    return source.Bool();
  } else if constexpr (std::is_same_v<M, std::uint32_t>) {
    return source.Colour();
  } else if constexpr (std::is_same_v<M, int>) {
    return source.Int();
  } else if constexpr (std::is_same_v<M, float>) {
    return source.Float();
  } else if constexpr (std::is_same_v<M, std::string>) {
    return source.String();
  } else if constexpr (std::is_same_v<M, Vec2>) {
    return source.Vector2();
  } else if constexpr (std::is_same_v<M, Vec3>) {
    return source.Vector3(0.0f);
  } else if constexpr (std::is_same_v<M, const Sprite*>) {
    return source.SpriteRef();
  } else if constexpr (std::is_same_v<M, const AudioClip*>) {
    return source.ClipRef();
  } else if constexpr (std::is_same_v<M, const TextAsset*>) {
    return source.TextRef();
  } else if constexpr (std::is_same_v<M, Ref<SceneObject>>) {
    return Ref<SceneObject>(source.ObjectRef());
  } else if constexpr (IsRef<M>::value) {
    using C = std::remove_pointer_t<decltype(std::declval<M>().Get())>;
    Component* c = source.ComponentRef();
    // The cast gives nullptr both for no component and for one of another type. Only the second is
    // an error; the first yields an empty reference.
    auto* typed = dynamic_cast<C*>(c);
    if (c && !typed) source.Fail("the referenced component is not a " + std::string(C::kTypeName));
    return M(typed);
  } else if constexpr (IsVector<M>::value) {
    // Elements follow the same rules, so lists of references and nested lists work: a two-entry
    // std::vector<Ref<SceneObject>> reads Element(0) and Element(1), each through ObjectRef.
    M out;
    for (std::size_t i = 0; i < source.ListSize(); ++i) {
      out.push_back(Read<typename M::value_type>(*source.Element(i)));
    }
    return out;
  } else {
    // The condition depends on M, so it fires only when a field of an unsupported type is bound.
    static_assert(sizeof(M) == 0, "No content reader for this field type.");
  }
}

// Points a copied reference at the copy of its target. A target that is not in the table lies
// outside the copied tree, and the reference keeps it.
template <class M>
void Remap(M& value, const RemapTable& table) {
  if constexpr (std::is_same_v<M, Ref<SceneObject>>) {
    if (auto it = table.objects.find(value.Get()); it != table.objects.end()) value = Ref<SceneObject>(it->second);
  } else if constexpr (IsRef<M>::value) {
    using C = std::remove_pointer_t<decltype(value.Get())>;
    if (auto it = table.components.find(value.Get()); it != table.components.end()) {
      // The downcast is unchecked: it relies on the table pairing each component with a copy of
      // the same type.
      value = M(static_cast<C*>(it->second));
    }
  } else if constexpr (IsVector<M>::value) {
    for (auto& element : value) Remap(element, table);
  }
}

// Looks through nested vectors: std::vector<Ref<C>> gives true, std::vector<int> false. Asset
// pointers also give false, so copies share the asset.
template <class M>
constexpr bool HoldsReference() {
  if constexpr (IsRef<M>::value) {
    return true;
  } else if constexpr (IsVector<M>::value) {
    return HoldsReference<typename M::value_type>();
  } else {
    return false;
  }
}

}  // namespace binding

// Holds a reference into the registry's map, whose entries stay in place while further types are
// registered.
template <class T>
class TypeBinding {
 public:
  explicit TypeBinding(ComponentType& type) : type_(type) {}

  template <class M>
  TypeBinding& Field(std::string name, M T::*member) {
    FieldInfo info;
    info.name = std::move(name);
    // The cast to T is unchecked, so this reader must only be given components of the type it was
    // registered for.
    info.read = [member](Component& c, const FieldSource& source) {
      static_cast<T&>(c).*member = binding::Read<M>(source);
    };
    if constexpr (binding::HoldsReference<M>()) {
      info.remap = [member](Component& c, const RemapTable& table) { binding::Remap(static_cast<T&>(c).*member, table); };
    }
    type_.fields.push_back(std::move(info));
    return *this;
  }

  // A field set through the type's own setter.
  template <class Setter>
  TypeBinding& Custom(std::string name, Setter setter) {
    // No remap is set here, so a scene reference stored by the setter would not follow its target
    // into a new instance; bind those with Field.
    FieldInfo info;
    info.name = std::move(name);
    info.read = [setter](Component& c, const FieldSource& source) { setter(static_cast<T&>(c), source); };
    type_.fields.push_back(std::move(info));
    return *this;
  }

 private:
  ComponentType& type_;
};

template <class T>
TypeBinding<T> RegisterType(ComponentRegistry& registry) {
  // T needs a default constructor. Its kTypeName must equal what TypeName returns, since
  // ComponentRegistry::Remap finds a copy's fields by that name.
  ComponentType& type = registry.Register(std::string(T::kTypeName), [] { return std::make_unique<T>(); });
  return TypeBinding<T>(type);
}

}  // namespace tarvix::platform
