#include "engine/physics/fixed_set_broadphase.h"

#include <LinearMath/btAabbUtil2.h>

namespace engine::physics::detail {

namespace {

// Bullet's lists of proxies by stage (its own helpers are private to its source).
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
  item->links[0] = nullptr;
  item->links[1] = list;
  if (list != nullptr) list->links[0] = item;
  list = item;
}

void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
  if (item->links[0] != nullptr) {
    item->links[0]->links[1] = item->links[1];
  } else {
    list = item->links[1];
  }
  if (item->links[1] != nullptr) item->links[1]->links[0] = item->links[0];
}

// What Bullet does with each pair of leaves its walks find: the pair goes into the cache (a
// pair already there stays where it is).
struct PairAdder : btDbvt::ICollide {
  explicit PairAdder(btDbvtBroadphase& broadphase) : owner(broadphase) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    if (a == b) return;
    owner.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data),
                                          static_cast<btDbvtProxy*>(b->data));
    ++owner.m_newpairs;
  }
  btDbvtBroadphase& owner;
};

}  // namespace

void FixedSetBroadphase::setAabb(btBroadphaseProxy* base, const btVector3& aabbMin,
                                 const btVector3& aabbMax, btDispatcher* /*dispatcher*/) {
  // Step for step Bullet's btDbvtBroadphase::setAabb (3.x), where the walk of the resting tree
  // goes through the index.
  auto* proxy = static_cast<btDbvtProxy*>(base);
  ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool collide = false;
  if (proxy->stage == STAGECOUNT) {
    // Resting, now moving: from the resting tree to the moving one.
    m_sets[1].remove(proxy->leaf);
    _stale = true;
    proxy->leaf = m_sets[0].insert(aabb, proxy);
    collide = true;
  } else {
    ++m_updates_call;
    if (Intersect(proxy->leaf->volume, aabb)) {
      const btVector3 delta = aabbMin - proxy->m_aabbMin;
      btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
      if (delta[0] < 0) velocity[0] = -velocity[0];
      if (delta[1] < 0) velocity[1] = -velocity[1];
      if (delta[2] < 0) velocity[2] = -velocity[2];
      if (m_sets[0].update(proxy->leaf, aabb, velocity, gDbvtMargin)) {
        ++m_updates_done;
        collide = true;
      }
    } else {
      m_sets[0].update(proxy->leaf, aabb);
      ++m_updates_done;
      collide = true;
    }
  }
  ListRemove(proxy, m_stageRoots[proxy->stage]);
  proxy->m_aabbMin = aabbMin;
  proxy->m_aabbMax = aabbMax;
  proxy->stage = m_stageCurrent;
  ListAppend(proxy, m_stageRoots[m_stageCurrent]);
  if (!collide) return;
  m_needcleanup = true;
  if (m_deferedcollide) return;
  PairAdder adder(*this);
  const btDbvtNode* moving = proxy->leaf;
  ForEachRestingLeaf(moving->volume,
                     [&](const btDbvtNode* resting) { adder.Process(resting, moving); });
  m_sets[0].collideTTpersistentStack(m_sets[0].m_root, moving, adder);
}

void FixedSetBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) _stale = true;
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void FixedSetBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // Bullet's collide reshapes the resting tree while its optimisation has passes left, and moves
  // the proxies of the stage it comes to (those that did not move for a while) into it.
  if (m_fixedleft > 0 || m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT] != nullptr) {
    _stale = true;
  }
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void FixedSetBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                 btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                                 const btVector3& aabbMax) {
  // Bullet's walk of the moving tree as it is; then the resting tree's leaves, by the same test
  // of the ray against the same bounds, in the same order.
  struct Leaves : btDbvt::ICollide {
    explicit Leaves(btBroadphaseRayCallback& ray) : ray(ray) {}
    void Process(const btDbvtNode* leaf) override {
      ray.process(static_cast<const btBroadphaseProxy*>(leaf->data));
    }
    btBroadphaseRayCallback& ray;
  } leaves(callback);
  m_sets[0].rayTestInternal(m_sets[0].m_root, rayFrom, rayTo, callback.m_rayDirectionInverse,
                            callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax,
                            m_rayTestStacks[0], leaves);
  if (_stale) Refresh();
  if (_nodes.empty()) return;
  auto meets = [&](const btDbvtVolume& volume) {
    btVector3 bounds[2] = {volume.Mins() - aabbMax, volume.Maxs() - aabbMin};
    btScalar tmin = 1;
    return btRayAabb2(rayFrom, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0,
                      callback.m_lambda_max);
  };
  _stack.clear();
  _stack.push_back(0);
  while (!_stack.empty()) {
    const Node& node = _nodes[static_cast<size_t>(_stack.back())];
    _stack.pop_back();
    if (!meets(node.bounds)) continue;
    if (node.leaf != nullptr) {
      leaves.Process(node.leaf);
      continue;
    }
    _stack.push_back(node.second);
    _stack.push_back(node.first);
  }
}

void FixedSetBroadphase::Refresh() {
  _stale = false;
  ++_builds;
  _order.clear();
  _nodes.clear();
  const btDbvtNode* root = m_sets[1].m_root;
  if (root == nullptr) return;
  // Bullet's walks take a node's second child before its first: the leaves come last to first.
  _walk.clear();
  _walk.push_back(root);
  while (!_walk.empty()) {
    const btDbvtNode* node = _walk.back();
    _walk.pop_back();
    if (node->isleaf()) {
      _order.push_back(node);
    } else {
      _walk.push_back(node->childs[0]);
      _walk.push_back(node->childs[1]);
    }
  }
  _nodes.reserve(2 * _order.size());
  Build(0, _order.size());
}

int FixedSetBroadphase::Build(size_t begin, size_t end) {
  const int index = static_cast<int>(_nodes.size());
  _nodes.emplace_back();
  if (end - begin == 1) {
    _nodes.back().leaf = _order[begin];
    _nodes.back().bounds = _order[begin]->volume;
    return index;
  }
  const size_t middle = begin + (end - begin) / 2;
  const int first = Build(begin, middle);
  const int second = Build(middle, end);
  Node& node = _nodes[static_cast<size_t>(index)];
  node.first = first;
  node.second = second;
  Merge(_nodes[static_cast<size_t>(first)].bounds, _nodes[static_cast<size_t>(second)].bounds,
        node.bounds);
  return index;
}

}  // namespace engine::physics::detail
