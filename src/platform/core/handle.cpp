#include "platform/core/handle.h"

#include <cassert>

namespace tarvix::platform {
namespace {

// Every table by number; a gone table leaves a null slot. Number 0 is the
// loose table, which lives as long as the process.
std::vector<HandleTable*>& Tables() {
  static std::vector<HandleTable*> tables{nullptr};
  return tables;
}

HandleTable* TableOf(Handle handle) {
  if (handle.engine == 0) return &HandleTable::Loose();
  std::vector<HandleTable*>& tables = Tables();
  return handle.engine < tables.size() ? tables[handle.engine] : nullptr;
}

}  // namespace

HandleTable::HandleTable() {
  std::vector<HandleTable*>& tables = Tables();
  number_ = static_cast<std::uint32_t>(tables.size());
  assert(number_ != 0 && "table numbers wrapped round");
  tables.push_back(this);
}

HandleTable::HandleTable(LooseTag) : number_(0) {}

HandleTable::~HandleTable() {
  if (number_ != 0) Tables()[number_] = nullptr;
}

HandleTable& HandleTable::Loose() {
  static HandleTable loose{LooseTag{}};
  return loose;
}

Handle HandleTable::Add(void* target) {
  assert(target && "HandleTable::Add needs a live target");
  std::uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{});
  }
  entries_[index].target = target;
  return Handle{index, entries_[index].generation, number_};
}

void* HandleTable::Find(Handle handle) const {
  if (handle.index == 0 || handle.index >= entries_.size()) return nullptr;
  const Entry& e = entries_[handle.index];
  return e.generation == handle.generation ? e.target : nullptr;
}

void HandleTable::Free(Handle handle) {
  if (!Find(handle)) return;
  Entry& e = entries_[handle.index];
  e.target = nullptr;
  if (++e.generation == 0) e.generation = 1;
  freeSlots_.push_back(handle.index);
}

void* HandleTable::Resolve(Handle handle) {
  const HandleTable* table = TableOf(handle);
  return table ? table->Find(handle) : nullptr;
}

void HandleTable::Remove(Handle handle) {
  if (HandleTable* table = TableOf(handle)) table->Free(handle);
}

Handle HandleTable::Move(Handle handle, HandleTable& to) {
  if (handle.engine == to.number_) return handle;
  void* target = Resolve(handle);
  if (!target) return handle;
  Remove(handle);
  return to.Add(target);
}

}  // namespace tarvix::platform
