// Weak references: an entry of one engine's handle table, named by the
// engine's table number, the entry's index and its generation. A reference to
// a destroyed object or component reads as none, and so does one read after
// its engine has gone: table numbers are never reused, so a handle of one
// engine never resolves in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tarvix::platform {

struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 never names a live entry
  std::uint32_t engine = 0;      // the table: the scene's, or 0 for components on no object yet
  bool operator==(const Handle&) const = default;
};

// One scene's table (a scene belongs to one engine). Touched only from the
// frame-loop thread of its engine; the list of tables is the process's.
class HandleTable {
 public:
  HandleTable();
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  Handle Add(void* target);
  std::uint32_t Number() const { return number_; }

  // The table of components made but not yet added to an object.
  static HandleTable& Loose();
  // Through the table the handle names; none when that table has gone.
  static void* Resolve(Handle handle);
  static void Remove(Handle handle);
  // The same target under a new handle of `to`; the old handle reads none.
  static Handle Move(Handle handle, HandleTable& to);

 private:
  struct Entry {
    void* target = nullptr;
    // Advanced every time the slot is freed, so old handles stop resolving.
    std::uint32_t generation = 1;
  };
  struct LooseTag {};
  explicit HandleTable(LooseTag);
  void* Find(Handle handle) const;
  void Free(Handle handle);

  std::uint32_t number_ = 0;
  std::vector<Entry> entries_{Entry{}};  // slot 0 is never handed out
  std::vector<std::uint32_t> freeSlots_;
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
