#pragma once

// Bullet's dynamic AABB tree broadphase with a faster walk of its tree of objects that stand
// still. Only the physics sources include this header.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace engine::physics::detail {

/// Bullet's btDbvtBroadphase, the same in every result, that walks its tree of resting objects
/// (`m_sets[1]`) through an index of its own.
///
/// Bullet builds that tree a leaf at a time, as objects come to rest, so a level whose pieces
/// come in along a road gives a deep tree (300 pieces, depth 40), and every moving object walks
/// it each step to find its new pairs. A better-shaped tree would find the same pairs in another
/// order, and the order in which pairs enter the pair cache is the order of the solver's
/// contacts, so the tree stays as Bullet makes it. The index is a second tree over the same
/// leaves, kept in step with Bullet's as leaves come and go and built whole again when many
/// came in; what a walk of it finds is handed on in the order Bullet's own walk would meet it
/// (found from where the leaves sit in Bullet's tree). The pair cache gets the same pairs in the
/// same order, by far fewer volume tests. Bullet's calls that are not part of the broadphase
/// interface and reshape its trees (`setAabbForceUpdate`, `optimize`) are not used here.
class FixedSetBroadphase : public btDbvtBroadphase {
 public:
  FixedSetBroadphase() = default;

  /// Bullet's own update of one proxy's bounds, with the walk of the resting tree through the
  /// index.
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  /// Bullet's own, the index losing the proxy's leaf if it was resting.
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  /// Bullet's own, the index taking in the proxies Bullet moves into its resting tree.
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  /// Bullet's own ray walk, through the index for the resting tree.
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin = btVector3(0, 0, 0),
               const btVector3& aabbMax = btVector3(0, 0, 0)) override;

  /// Calls process(leaf) for every leaf of the resting tree whose bounds meet volume, in the
  /// order Bullet's walk of that tree meets them.
  template <class F>
  void ForEachRestingLeaf(const btDbvtVolume& volume, F&& process);

  /// Leaves in the index (for tests: always those of the resting tree).
  int IndexedLeaves() const { return _index.m_leaves; }
  /// How many times the index was built whole (for tests).
  size_t IndexBuilds() const { return _builds; }

 private:
  void Take(btDbvtProxy& proxy);
  void Drop(btDbvtProxy& proxy);
  /// Puts the leaves found into Bullet's order.
  void SortFound();

  /// Keeps the resting tree's leaves that the index's leaves found carry.
  struct CollectResting : btDbvt::ICollide {
    explicit CollectResting(std::vector<const btDbvtNode*>& out) : found(out) {}
    void Process(const btDbvtNode* leaf) override {
      found.push_back(static_cast<const btDbvtNode*>(leaf->data));
    }
    std::vector<const btDbvtNode*>& found;
  };

  /// The index: its leaves carry the resting tree's leaves, found by those.
  btDbvt _index;
  std::unordered_map<const btDbvtNode*, btDbvtNode*> _indexLeafOf;
  int _takenSinceBuild = 0;
  size_t _builds = 0;
  std::vector<btDbvtProxy*> _arriving;
  std::vector<const btDbvtNode*> _found;
  btNodeStack _stack;
};

template <class F>
void FixedSetBroadphase::ForEachRestingLeaf(const btDbvtVolume& volume, F&& process) {
  _found.clear();
  CollectResting collect(_found);
  _index.collideTVNoStackAlloc(_index.m_root, volume, _stack, collect);
  SortFound();
  for (const btDbvtNode* leaf : _found) process(leaf);
}

}  // namespace engine::physics::detail
