#pragma once

// Bullet's dynamic AABB tree broadphase with a faster walk of its tree of objects that stand
// still. Only the physics sources include this header.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstddef>
#include <vector>

namespace engine::physics::detail {

/// Bullet's btDbvtBroadphase, the same in every result, that walks its tree of resting objects
/// (`m_sets[1]`) through an index of its own.
///
/// Bullet builds that tree a leaf at a time, as objects come to rest, so a level whose pieces
/// come in along a road gives a deep tree (300 pieces, depth 40), and every moving object walks
/// it each step to find its new pairs. A better-shaped tree would find the same pairs in another
/// order, and the order in which pairs enter the pair cache is the order of the solver's
/// contacts, so the tree stays as Bullet makes it. The index is a balanced tree over the same
/// leaves, split in the order Bullet's own walk meets them, so its walks meet them in that
/// order too: the pair cache gets the same pairs in the same order, by fewer volume tests. It is
/// rebuilt when Bullet's tree changes (objects come to rest or wake, Bullet reshapes the tree).
class FixedSetBroadphase : public btDbvtBroadphase {
 public:
  FixedSetBroadphase() = default;

  /// Bullet's own update of one proxy's bounds, with the walk of the resting tree through the
  /// index.
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  /// Bullet's own, noting that the resting tree may lose a leaf.
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  /// Bullet's own, noting when it is about to change the resting tree.
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  /// Bullet's own ray walk, through the index for the resting tree.
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin = btVector3(0, 0, 0),
               const btVector3& aabbMax = btVector3(0, 0, 0)) override;

  /// Calls process(leaf) for every leaf of the resting tree whose bounds meet volume, in the
  /// order Bullet's walk of that tree meets them.
  template <class F>
  void ForEachRestingLeaf(const btDbvtVolume& volume, F&& process);

  /// How many times the index was built (for tests).
  size_t IndexBuilds() const { return _builds; }

 private:
  struct Node {
    btDbvtVolume bounds;
    /// Children in _nodes, or -1 below a leaf.
    int first = -1;
    int second = -1;
    /// The tree's leaf, for a node over one leaf.
    const btDbvtNode* leaf = nullptr;
  };
  void Refresh();
  int Build(size_t begin, size_t end);

  /// The resting tree's leaves from its last to its first (the order its walks meet them).
  std::vector<const btDbvtNode*> _order;
  std::vector<Node> _nodes;
  std::vector<const btDbvtNode*> _walk;
  std::vector<int> _stack;
  bool _stale = true;
  size_t _builds = 0;
};

template <class F>
void FixedSetBroadphase::ForEachRestingLeaf(const btDbvtVolume& volume, F&& process) {
  if (_stale) Refresh();
  if (_nodes.empty()) return;
  _stack.clear();
  _stack.push_back(0);
  while (!_stack.empty()) {
    const Node& node = _nodes[static_cast<size_t>(_stack.back())];
    _stack.pop_back();
    if (!Intersect(node.bounds, volume)) continue;
    if (node.leaf != nullptr) {
      process(node.leaf);
      continue;
    }
    // The first half of the order is met first.
    _stack.push_back(node.second);
    _stack.push_back(node.first);
  }
}

}  // namespace engine::physics::detail
