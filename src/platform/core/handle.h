// Weak references: an index into one process-wide table plus a generation. A
// reference to a destroyed object or component reads as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarvix::platform {

struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 never names a live entry
  bool operator==(const Handle&) const = default;
};

// The table is process-wide so that a reference never outlives the place it
// resolves in; it is touched only from the frame-loop thread.
class HandleTable {
 public:
  static Handle Add(void* target);
  static void Remove(Handle handle);
  static void* Resolve(Handle handle);
};

class SceneObject;
class Component;

// Ref<T>: weak reference to a SceneObject or a Component type.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : handle_(target ? target->GetHandle() : Handle{}) {}

  T* Get() const {
    void* p = HandleTable::Resolve(handle_);
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<SceneObject, T>) {
      return static_cast<T*>(static_cast<SceneObject*>(p));
    } else {
      return static_cast<T*>(static_cast<Component*>(p));
    }
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNone() const { return Get() == nullptr; }
  Handle GetHandle() const { return handle_; }
  // Same target (two references to destroyed targets are equal only if they named the same one).
  bool operator==(const Ref& o) const { return handle_ == o.handle_; }

 private:
  Handle handle_{};
};

using ObjectRef = Ref<SceneObject>;

}  // namespace tarvix::platform
