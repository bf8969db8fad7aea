/*
 * Hands out slots of one table as handles and resolves them back to pointers. A slot's generation
 * changes when it is freed, so a reused slot does not answer to its old handles.
 */
#include "platform/core/handle.h"

#include <cassert>
#include <vector>

namespace tarvix::platform {
namespace {

struct Entry {
  void* target = nullptr;
  // Advanced every time the slot is freed, so old handles stop resolving.
  std::uint32_t generation = 1;
};

struct Table {
  std::vector<Entry> entries{Entry{}};  // slot 0 is never handed out
  std::vector<std::uint32_t> freeSlots;
};

Table& GetTable() {
  // Built on first use, so it is ready even for objects constructed during static initialisation.
  static Table table;
  return table;
}

}  // namespace

Handle HandleTable::Add(void* target) {
  assert(target && "HandleTable::Add needs a live target");
  Table& t = GetTable();
  std::uint32_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    index = static_cast<std::uint32_t>(t.entries.size());
    t.entries.push_back(Entry{});
  }
  t.entries[index].target = target;
  // If slot 1 is freed at generation 1 and reused, the new handle is {1, 2} and the old {1, 1} no
  // longer resolves.
  return Handle{index, t.entries[index].generation};
}

void HandleTable::Remove(Handle handle) {
  Table& t = GetTable();
  if (handle.index == 0 || handle.index >= t.entries.size()) return;
  Entry& e = t.entries[handle.index];
  // A stale or repeated removal stops here; otherwise the slot could be listed as free twice and
  // given to two targets.
  if (e.generation != handle.generation || !e.target) return;
  e.target = nullptr;
  // Skips 0 on wrap-around, as that marks an empty handle.
  if (++e.generation == 0) e.generation = 1;
  t.freeSlots.push_back(handle.index);
}

void* HandleTable::Resolve(Handle handle) {
  Table& t = GetTable();
  if (handle.index == 0 || handle.index >= t.entries.size()) return nullptr;
  const Entry& e = t.entries[handle.index];
  return e.generation == handle.generation ? e.target : nullptr;
}


}  // namespace tarvix::platform
