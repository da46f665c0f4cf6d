#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::render {

class Camera;
class MeshRenderer;
class ParticleSystem;
class PolylineRenderer;

/// Where a drawn component stands in its renderer's list. A copy of a component is in no list
/// until it runs itself, so copying a slot gives an empty one.
struct DrawSlot {
  DrawSlot() = default;
  DrawSlot(const DrawSlot& /*other*/) {}
  DrawSlot& operator=(const DrawSlot& /*other*/) { return *this; }

  /// The list the component is in (nullptr for none), and its place there.
  const void* list = nullptr;
  size_t index = 0;
};

/// The running components of one type that the renderer draws, in the order they started
/// running. Adding and removing are constant time; the holes removals leave are closed, keeping
/// the order, the next time the list is read. T has a DrawSlot member _drawSlot this class may
/// reach.
template <class T>
class DrawList {
 public:
  DrawList() = default;
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;
  ~DrawList() { Clear(); }

  /// Adds a component that started running (nothing when it is in already).
  void Add(T& item) {
    if (Holds(item)) return;
    item._drawSlot.list = this;
    item._drawSlot.index = _items.size();
    _items.push_back(&item);
  }
  /// Removes a component that stopped running (nothing when it is not in).
  void Remove(T& item) {
    if (!Holds(item)) return;
    _items[item._drawSlot.index] = nullptr;
    item._drawSlot.list = nullptr;
    ++_holes;
  }
  /// Whether item is in this list.
  bool Holds(const T& item) const {
    const DrawSlot& slot = item._drawSlot;
    return slot.list == this && slot.index < _items.size() && _items[slot.index] == &item;
  }
  /// The components, in the order they were added.
  const std::vector<T*>& Items() {
    if (_holes > 0) Compact();
    return _items;
  }
  /// Empties the list; its components are in none afterwards.
  void Clear() {
    for (T* item : _items) {
      if (item != nullptr) item->_drawSlot.list = nullptr;
    }
    _items.clear();
    _holes = 0;
  }

 private:
  void Compact() {
    size_t kept = 0;
    for (T* item : _items) {
      if (item == nullptr) continue;
      item->_drawSlot.index = kept;
      _items[kept++] = item;
    }
    _items.resize(kept);
    _holes = 0;
  }

  std::vector<T*> _items;
  size_t _holes = 0;
};

/// The renderer's lists of what it draws, kept up to date by the drawn components themselves as
/// they start and stop running, so that a frame never walks the scene to find them.
struct DrawLists {
  DrawList<Camera> cameras;
  DrawList<MeshRenderer> meshes;
  DrawList<ParticleSystem> particles;
  DrawList<PolylineRenderer> polylines;

  /// The lists of the running engine's renderer, or nullptr (no engine, or one without a
  /// renderer, as headless runs are).
  static DrawLists* Current();
};

}  // namespace engine::render
