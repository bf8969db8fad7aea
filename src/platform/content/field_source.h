// One field value of a scene description, as a component type's field reader
// sees it. The content loader implements it over its JSON; readers report a
// value of the wrong shape through Fail, which makes the load fail with the
// file and the place named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/assets.h"
#include "platform/core/math.h"

namespace tarvix::platform {

class Component;
class SceneObject;

class FieldSource {
 public:
  virtual ~FieldSource() = default;

  virtual bool Bool() const = 0;
  virtual int Int() const = 0;
  virtual float Float() const = 0;
  virtual std::string String() const = 0;
  virtual Vec2 Vector2() const = 0;
  virtual Vec3 Vector3(float defaultZ) const = 0;
  virtual std::uint32_t Colour() const = 0;

  virtual const Sprite* SpriteRef() const = 0;
  virtual const AudioClip* ClipRef() const = 0;
  virtual const TextAsset* TextRef() const = 0;
  // {"object": path} within the same description, or {"template": name}; null gives nullptr.
  virtual SceneObject* ObjectRef() const = 0;
  // {"object": path, "component": type}
  virtual Component* ComponentRef() const = 0;

  virtual std::size_t ListSize() const = 0;
  virtual std::unique_ptr<FieldSource> Element(std::size_t index) const = 0;

  virtual void Fail(const std::string& message) const = 0;
};

}  // namespace tarvix::platform
