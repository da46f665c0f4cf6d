/*
 * Hands out table slots to objects and takes them back, reusing the slot freed last before it
 * grows the table.
 */
#include "engine/core/handle_table.h"

#include "engine/base/assert.h"

namespace engine {

HandleTable& HandleTable::Instance() {
  static HandleTable table;
  return table;
}

// Occupies slot 0 so that Add cannot hand out the index that means none.
HandleTable::HandleTable() { _slots.resize(1); }

Handle HandleTable::Add(Object* object) {
  uint32_t index;
  if (!_free.empty()) {
    index = _free.back();
    _free.pop_back();
  } else {
    index = static_cast<uint32_t>(_slots.size());
    _slots.push_back({});
  }
  Slot& slot = _slots[index];
  slot.object = object;
  ++_live;
  return Handle{index, slot.generation};
}

void HandleTable::Remove(Handle handle) {
  CARGOROAD_ASSERT(Resolve(handle) != nullptr, "a handle was given back twice, or never taken");
  Slot& slot = _slots[handle.index];
  slot.object = nullptr;
  // Makes old handles stale: {5, 2} no longer resolves once slot 5 is at generation 3.
  ++slot.generation;
  _free.push_back(handle.index);
  --_live;
}

}  // namespace engine
