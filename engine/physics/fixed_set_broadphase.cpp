#include "engine/physics/fixed_set_broadphase.h"

namespace engine::physics::detail {

namespace {

// A tree built leaf by leaf grows deep; built whole once this many leaves (and an eighth of
// them) came in since.
constexpr int kBuildAfter = 16;
// Below this many leaves Bullet builds a subtree by pairwise merges, which is quadratic.
constexpr int kTopDownBelow = 8;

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

int Depth(const btDbvtNode* node) {
  int depth = 0;
  for (; node->parent != nullptr; node = node->parent) ++depth;
  return depth;
}

// Whether Bullet's walks of a tree meet leaf a before leaf b: they take a node's second child
// before its first, so it is the side each is on below the node where their paths part.
bool MetBefore(const btDbvtNode* a, const btDbvtNode* b) {
  int da = Depth(a);
  int db = Depth(b);
  for (; da > db; --da) a = a->parent;
  for (; db > da; --db) b = b->parent;
  while (a->parent != b->parent) {
    a = a->parent;
    b = b->parent;
  }
  return a->parent->childs[1] == a;
}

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
    Drop(*proxy);
    m_sets[1].remove(proxy->leaf);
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
  auto* dbvtProxy = static_cast<btDbvtProxy*>(proxy);
  if (dbvtProxy->stage == STAGECOUNT) Drop(*dbvtProxy);
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void FixedSetBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // Bullet's collide moves the proxies of the stage it comes to (those that did not move for a
  // while) into its resting tree. (It also reshapes that tree, which keeps its leaves.)
  _arriving.clear();
  for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p != nullptr;
       p = p->links[1]) {
    _arriving.push_back(p);
  }
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  for (btDbvtProxy* proxy : _arriving) {
    if (proxy->stage == STAGECOUNT) Take(*proxy);
  }
  if (_takenSinceBuild >= kBuildAfter && _takenSinceBuild * 8 >= _index.m_leaves) {
    _index.optimizeTopDown(kTopDownBelow);
    _takenSinceBuild = 0;
    ++_builds;
  }
}

void FixedSetBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                 btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                                 const btVector3& aabbMax) {
  // Bullet's walk of the moving tree as it is; then the resting tree's leaves that the same test
  // of the ray against the same bounds passes, in the same order.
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
  _found.clear();
  CollectResting collect(_found);
  _index.rayTestInternal(_index.m_root, rayFrom, rayTo, callback.m_rayDirectionInverse,
                         callback.m_signs, callback.m_lambda_max, aabbMin, aabbMax, _stack,
                         collect);
  SortFound();
  for (const btDbvtNode* leaf : _found) leaves.Process(leaf);
}

void FixedSetBroadphase::Take(btDbvtProxy& proxy) {
  const btDbvtNode* leaf = proxy.leaf;
  _indexLeafOf[leaf] = _index.insert(leaf->volume, const_cast<btDbvtNode*>(leaf));
  ++_takenSinceBuild;
}

void FixedSetBroadphase::Drop(btDbvtProxy& proxy) {
  auto found = _indexLeafOf.find(proxy.leaf);
  if (found == _indexLeafOf.end()) return;
  _index.remove(found->second);
  _indexLeafOf.erase(found);
}

void FixedSetBroadphase::SortFound() {
  if (_found.size() < 2) return;
  std::sort(_found.begin(), _found.end(), MetBefore);
}

}  // namespace engine::physics::detail
