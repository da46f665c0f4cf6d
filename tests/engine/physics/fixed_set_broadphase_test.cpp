// The broadphase whose walks of Bullet's resting tree go through an index of its own, against
// Bullet's own broadphase fed the same objects and moves: the pair cache must hold the same pairs
// in the same order after every step (the order of the solver's contacts comes from it), and ray
// walks must meet the same objects in the same order.

#include "engine/physics/fixed_set_broadphase.h"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::physics::detail::FixedSetBroadphase;

// One collision world over a given broadphase, with a road of static boxes and moving spheres.
class Road {
 public:
  explicit Road(std::unique_ptr<btBroadphaseInterface> broadphase)
      : _broadphase(std::move(broadphase)),
        _dispatcher(&_config),
        _world(&_dispatcher, _broadphase.get(), &_config),
        _box(btVector3(1.0f, 0.5f, 1.5f)),
        _ball(0.4f) {
    // As the engine's world: objects that sleep keep their bounds, so static ones come to rest.
    _world.setForceUpdateAllAabbs(false);
  }
  ~Road() {
    for (auto& object : _objects) {
      if (object->getBroadphaseHandle() != nullptr) _world.removeCollisionObject(object.get());
    }
  }

  // Static pieces one after another along a winding road, as a level's scene brings them in.
  void LayRoad(int pieces) {
    for (int i = 0; i < pieces; ++i) {
      float z = 2.0f * static_cast<float>(i);
      float x = 6.0f * std::sin(0.05f * z);
      Add(&_box, btVector3(x, -0.5f, z), true);
      if (i % 3 == 0) Add(&_box, btVector3(x + 3.0f, 0.5f, z), true);
    }
  }
  int AddBall(const btVector3& at) { return Add(&_ball, at, false); }
  void Move(int index, const btVector3& to) {
    _objects[static_cast<size_t>(index)]->getWorldTransform().setOrigin(to);
  }
  void Remove(int index) {
    btCollisionObject& object = *_objects[static_cast<size_t>(index)];
    if (object.getBroadphaseHandle() != nullptr) _world.removeCollisionObject(&object);
  }
  // One step of the world's collision pass: bounds of what is awake, the broadphase, the
  // narrowphase; then, as the engine does, the bounds once more.
  void Step() {
    _world.performDiscreteCollisionDetection();
    _world.updateAabbs();
  }

  // The pairs in the cache, in its order, by the objects' indices.
  std::vector<std::pair<int, int>> Pairs() {
    std::vector<std::pair<int, int>> out;
    btBroadphasePairArray& pairs = _world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      out.emplace_back(IndexOf(pairs[i].m_pProxy0), IndexOf(pairs[i].m_pProxy1));
    }
    return out;
  }

  // The objects a ray's walk of the broadphase meets, in order.
  std::vector<int> RayWalk(const btVector3& from, const btVector3& to) {
    struct Walk : btBroadphaseRayCallback {
      Walk(Road& road, const btVector3& from, const btVector3& to) : road(road) {
        btVector3 direction = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
          m_rayDirectionInverse[i] =
              direction[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
          m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = direction.dot(to - from);
      }
      bool process(const btBroadphaseProxy* proxy) override {
        met.push_back(road.IndexOf(proxy));
        return true;
      }
      Road& road;
      std::vector<int> met;
    } walk(*this, from, to);
    _broadphase->rayTest(from, to, walk);
    return walk.met;
  }

  btDbvtBroadphase& Broadphase() { return static_cast<btDbvtBroadphase&>(*_broadphase); }

 private:
  int Add(btCollisionShape* shape, const btVector3& at, bool fixed) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape);
    object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    object->setUserIndex(static_cast<int>(_objects.size()));
    if (fixed) {
      object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      object->forceActivationState(ISLAND_SLEEPING);
      _world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    } else {
      object->forceActivationState(DISABLE_DEACTIVATION);
      _world.addCollisionObject(object.get());
    }
    _objects.push_back(std::move(object));
    return static_cast<int>(_objects.size()) - 1;
  }
  int IndexOf(const btBroadphaseProxy* proxy) const {
    return static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex();
  }

  std::unique_ptr<btBroadphaseInterface> _broadphase;
  btDefaultCollisionConfiguration _config;
  btCollisionDispatcher _dispatcher;
  btCollisionWorld _world;
  btBoxShape _box;
  btSphereShape _ball;
  std::vector<std::unique_ptr<btCollisionObject>> _objects;
};

// Both worlds get the same road, the same balls and the same moves; balls rest now and then (so
// Bullet moves them into its resting tree and out again when they go on) and some are taken out.
TEST(FixedSetBroadphase, FindsBulletsPairsInBulletsOrderStepByStep) {
  Road bullet(std::make_unique<btDbvtBroadphase>());
  auto ours = std::make_unique<FixedSetBroadphase>();
  FixedSetBroadphase* index = ours.get();
  Road road(std::move(ours));
  for (Road* world : {&bullet, &road}) world->LayRoad(150);

  struct Ball {
    int id;
    btVector3 at;
    btVector3 velocity;
    int restFor;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Ball> balls;
  for (int i = 0; i < 12; ++i) {
    float z = 20.0f * static_cast<float>(i) + 5.0f;
    btVector3 at(6.0f * std::sin(0.05f * z), 0.3f, z);
    int id = bullet.AddBall(at);
    ASSERT_EQ(road.AddBall(at), id);
    balls.push_back({id, at, btVector3(unit(random), 0.0f, 2.0f + unit(random)) * 0.1f, 0});
  }
  // A road of pieces laid one at a time makes a deep tree: the case the index is for.
  bullet.Step();
  road.Step();
  bullet.Step();
  road.Step();
  const btDbvtNode* resting = road.Broadphase().m_sets[1].m_root;
  ASSERT_NE(resting, nullptr);
  EXPECT_GE(road.Broadphase().m_sets[1].m_leaves, 200);
  EXPECT_GT(btDbvt::maxdepth(resting), 16);

  size_t pairsSeen = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (Ball& ball : balls) {
      if (ball.restFor > 0) {
        --ball.restFor;
        continue;
      }
      if (random() % 40 == 0) ball.restFor = 3 + static_cast<int>(random() % 20);
      ball.at += ball.velocity;
      ball.at.setY(0.3f + 0.2f * unit(random));
      bullet.Move(ball.id, ball.at);
      road.Move(ball.id, ball.at);
    }
    if (step == 300) {
      bullet.Remove(balls[3].id);
      road.Remove(balls[3].id);
      bullet.Remove(10);
      road.Remove(10);
    }
    bullet.Step();
    road.Step();
    std::vector<std::pair<int, int>> expected = bullet.Pairs();
    ASSERT_EQ(road.Pairs(), expected);
    ASSERT_EQ(index->IndexedLeaves(), road.Broadphase().m_sets[1].m_leaves);
    pairsSeen += expected.size();
    if (step % 50 == 0) {
      for (const Ball& ball : balls) {
        btVector3 from = ball.at + btVector3(0.3f, 5.0f, 0.1f);
        ASSERT_EQ(road.RayWalk(from, ball.at - btVector3(0, 10, 0)),
                  bullet.RayWalk(from, ball.at - btVector3(0, 10, 0)));
        btVector3 along = ball.at + btVector3(0.0f, 0.2f, 40.0f);
        ASSERT_EQ(road.RayWalk(ball.at, along), bullet.RayWalk(ball.at, along));
      }
    }
  }
  // The run met pairs; the index was built whole after the road came in.
  EXPECT_GT(pairsSeen, 600u);
  EXPECT_GE(index->IndexBuilds(), 1u);
}

// Every leaf of the resting tree whose bounds meet a volume is found, once, in the order of
// Bullet's own walk of the tree (last leaf first).
TEST(FixedSetBroadphase, MeetsTheRestingLeavesOfAVolumeInBulletsOrder) {
  auto owned = std::make_unique<FixedSetBroadphase>();
  FixedSetBroadphase* broadphase = owned.get();
  Road road(std::move(owned));
  road.LayRoad(120);
  road.Step();
  road.Step();
  const btDbvt& resting = broadphase->m_sets[1];
  ASSERT_GE(resting.m_leaves, 100);

  struct Collect : btDbvt::ICollide {
    void Process(const btDbvtNode* leaf) override { found.push_back(leaf); }
    std::vector<const btDbvtNode*> found;
  };
  for (float z : {-5.0f, 0.0f, 37.0f, 120.0f, 239.0f, 400.0f}) {
    for (float reach : {0.5f, 3.0f, 30.0f, 1000.0f}) {
      SCOPED_TRACE("z " + std::to_string(z) + " reach " + std::to_string(reach));
      btDbvtVolume volume = btDbvtVolume::FromCR(btVector3(0.0f, 0.0f, z), reach);
      Collect bullet;
      resting.collideTV(resting.m_root, volume, bullet);
      std::vector<const btDbvtNode*> ours;
      broadphase->ForEachRestingLeaf(volume, [&](const btDbvtNode* leaf) { ours.push_back(leaf); });
      EXPECT_EQ(ours, bullet.found);
    }
  }
}

}  // namespace
