#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Object;

/// A generational handle: a slot index and the generation of the slot when the handle was made.
/// Index 0 is never used, so a zero handle means none.
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
  explicit operator bool() const { return index != 0; }
};

/// The table behind every handle: maps a slot to its live object. Slots are reused with a new
/// generation, so a handle to a destroyed object never reaches the object that took its slot.
/// Main thread only.
class HandleTable {
 public:
  /// The process-wide table.
  static HandleTable& Instance();

  /// Gives object a fresh handle.
  Handle Add(Object* object);
  /// Frees the slot of handle; every handle to it reads as none from now on.
  void Remove(Handle handle);
  /// The live object of handle, or nullptr when the object is gone.
  Object* Resolve(Handle handle) const {
    if (handle.index == 0 || handle.index >= _slots.size()) {
      return nullptr;
    }
    const Slot& slot = _slots[handle.index];
    return slot.generation == handle.generation ? slot.object : nullptr;
  }
  /// Number of live objects.
  size_t LiveCount() const { return _live; }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
  };
  HandleTable();
  std::vector<Slot> _slots;
  std::vector<uint32_t> _free;
  size_t _live = 0;
};

}  // namespace engine
