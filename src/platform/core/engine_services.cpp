#include "platform/core/engine_services.h"

#include <algorithm>

namespace tarvix::platform {

void EngineServices::Add(TypeId name, void* service, const Component* owner, std::shared_ptr<void> keep) {
  // An offer made again moves to the front, and what the engine owned of it stays owned.
  for (Offer& o : offers_) {
    if (o.name == name && o.service == service && !keep) keep = std::move(o.keep);
  }
  // Offers whose owner is gone are dropped here, so a long run keeps a short list.
  std::erase_if(offers_, [&](const Offer& o) {
    return (o.hasOwner && !o.owner.Get()) || (o.name == name && o.service == service);
  });
  Offer offer;
  offer.name = name;
  offer.service = service;
  offer.owner = Ref<Component>(const_cast<Component*>(owner));
  offer.hasOwner = owner != nullptr;
  offer.keep = std::move(keep);
  offers_.push_back(std::move(offer));
}

void EngineServices::Remove(TypeId name, const void* service) {
  for (auto it = offers_.begin(); it != offers_.end(); ++it) {
    if (it->name == name && it->service == service) {
      offers_.erase(it);
      return;
    }
  }
}

const EngineServices::Offer* EngineServices::Latest(TypeId name) const {
  for (auto it = offers_.rbegin(); it != offers_.rend(); ++it) {
    if (it->name != name) continue;
    if (it->hasOwner && !it->owner.Get()) continue;
    return &*it;
  }
  return nullptr;
}

void* EngineServices::Lookup(TypeId name) const {
  const Offer* offer = Latest(name);
  return offer ? offer->service : nullptr;
}

}  // namespace tarvix::platform
