#include "platform/core/handle.h"

#include <algorithm>
#include <cassert>

namespace tarvix::platform {
namespace {

// Every table by number; a gone table leaves a null slot. Number 0 is the
// loose table. A plain array kept for the process's life, constant-initialised,
// so that reading a reference costs no guard of a function's static, and a
// component destroyed at exit still finds the list.
constinit HandleTable** tables = nullptr;
constinit std::uint32_t tableCount = 1;  // slot 0 is the loose table's
constinit std::uint32_t tableCapacity = 0;

void PutTable(std::uint32_t number, HandleTable* table) {
  if (number >= tableCapacity) {
    const std::uint32_t capacity = std::max<std::uint32_t>(16, tableCapacity * 2);
    auto** grown = new HandleTable*[capacity]();
    std::copy(tables, tables + tableCapacity, grown);
    delete[] tables;
    tables = grown;
    tableCapacity = capacity;
  }
  tables[number] = table;
}

HandleTable* TableOf(Handle handle) { return handle.engine < tableCapacity ? tables[handle.engine] : nullptr; }

}  // namespace

HandleTable::HandleTable() : number_(tableCount++) {
  assert(number_ != 0 && "table numbers wrapped round");
  PutTable(number_, this);
}

HandleTable::HandleTable(LooseTag) : number_(0) { PutTable(0, this); }

HandleTable::~HandleTable() { tables[number_] = nullptr; }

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
