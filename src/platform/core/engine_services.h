// What one part of the program offers the others of the same engine: the loader
// to the game, the game controller to its blocks and to the host program, the
// host's ad and analytics clients to the controller. Each is found through its
// engine by the name its type declares (T::kServiceName), never through a
// static: a code module has its own copy of every static of the code it
// carries, but it shares the engine, and two engines in one process keep their
// services apart.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace tarvix::platform {

class EngineServices {
 public:
  EngineServices() = default;
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  // Offers `service` under T's name. With an owner the offer lasts as long as
  // that component; without, until it is withdrawn or the engine ends. The
  // latest live offer of a name is the one found; once it ends, the one
  // before it is found again.
  template <class T>
  void Provide(T* service, const Component* owner = nullptr) {
    Add(TypeIdOf(T::kServiceName), static_cast<void*>(service), owner, nullptr);
  }
  // Hands `service` to the engine, which destroys it after the scene's last
  // object, so that every component can still reach it in OnDestroy.
  template <class T>
  T& Own(std::unique_ptr<T> service) {
    T* raw = service.get();
    Add(TypeIdOf(T::kServiceName), static_cast<void*>(raw), nullptr,
        std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); }));
    return *raw;
  }
  // Ends the offer of exactly this service, if it is still made; one the engine
  // owns is destroyed with it.
  template <class T>
  void Withdraw(const T* service) {
    Remove(TypeIdOf(T::kServiceName), static_cast<const void*>(service));
  }

  // The latest live offer under T's name, or nullptr.
  template <class T>
  T* Find() const {
    return static_cast<T*>(Lookup(TypeIdOf(T::kServiceName)));
  }
  // The component that owns the latest live offer under T's name, or nullptr.
  template <class T>
  Component* OwnerOf() const {
    const Offer* offer = Latest(TypeIdOf(T::kServiceName));
    return offer ? offer->owner.Get() : nullptr;
  }

 private:
  struct Offer {
    TypeId name = 0;  // the hash of the service's name, as component types are told apart
    void* service = nullptr;
    Ref<Component> owner;
    bool hasOwner = false;  // the offer ends with its owner component
    std::shared_ptr<void> keep;  // what the engine owns
  };

  void Add(TypeId name, void* service, const Component* owner, std::shared_ptr<void> keep);
  void Remove(TypeId name, const void* service);
  void* Lookup(TypeId name) const;
  const Offer* Latest(TypeId name) const;

  std::vector<Offer> offers_;  // oldest first
};

}  // namespace tarvix::platform
