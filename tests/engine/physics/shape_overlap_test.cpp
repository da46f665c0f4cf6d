// The closed-form test that triggers use for spheres and boxes against Bullet's own closest-point
// query, which it stands in for: on random poses, wherever the closed form gives an answer it must
// be Bullet's, and it must give one for nearly every pose.

#include "engine/physics/shape_overlap.h"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace {

using engine::physics::detail::Overlap;
using engine::physics::detail::RayShape;
using engine::physics::detail::ShapeOverlap;

// Bullet's answer, from the same query the trigger code falls back to.
class BulletReference {
 public:
  BulletReference() : _dispatcher(&_config), _world(&_dispatcher, &_broadphase, &_config) {}

  bool Touch(btCollisionShape& a, const btTransform& poseA, btCollisionShape& b,
             const btTransform& poseB) {
    btCollisionObject objectA;
    btCollisionObject objectB;
    objectA.setCollisionShape(&a);
    objectA.setWorldTransform(poseA);
    objectB.setCollisionShape(&b);
    objectB.setWorldTransform(poseB);
    struct Touching : btCollisionWorld::ContactResultCallback {
      btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                               const btCollisionObjectWrapper*, int, int) override {
        if (point.getDistance() <= 0.0f) touching = true;
        return 0.0f;
      }
      bool touching = false;
    } callback;
    _world.contactPairTest(&objectA, &objectB, callback);
    return callback.touching;
  }

  // Bullet's ray test of one shape: whether it hits, and where along the ray.
  bool Ray(const btVector3& from, const btVector3& to, btCollisionShape& shape,
           const btTransform& pose, btScalar& fraction) {
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(pose);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, &shape,
                                    pose, callback);
    fraction = callback.m_closestHitFraction;
    return callback.hasHit();
  }

 private:
  btDefaultCollisionConfiguration _config;
  btCollisionDispatcher _dispatcher;
  btDbvtBroadphase _broadphase;
  btCollisionWorld _world;
};

struct Tally {
  int agreed = 0;
  int unsure = 0;
  int wrong = 0;
  std::string firstWrong;
};

class ShapeOverlapTest : public ::testing::Test {
 protected:
  float Uniform(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(_random);
  }
  btQuaternion RandomRotation() {
    btQuaternion q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    return q.length2() < 1e-6f ? btQuaternion::getIdentity() : q.normalized();
  }
  // Some rotations are square to the axes, as most level objects are.
  btQuaternion SomeRotation() {
    if (Uniform(0, 1) < 0.3f) return btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI * 1.0f);
    if (Uniform(0, 1) < 0.3f) return btQuaternion::getIdentity();
    return RandomRotation();
  }
  btVector3 RandomVector(float reach) {
    return btVector3(Uniform(-reach, reach), Uniform(-reach, reach), Uniform(-reach, reach));
  }
  std::unique_ptr<btCollisionShape> RandomShape(bool sphere) {
    if (sphere) return std::make_unique<btSphereShape>(Uniform(0.05f, 1.5f));
    return std::make_unique<btBoxShape>(
        btVector3(Uniform(0.05f, 2.0f), Uniform(0.05f, 2.0f), Uniform(0.05f, 2.0f)));
  }
  static float Reach(const btCollisionShape& shape) {
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    return (hi - lo).length() * 0.5f;
  }

  void Compare(btCollisionShape& a, const btTransform& poseA, btCollisionShape& b,
               const btTransform& poseB, Tally& tally) {
    Overlap quick = ShapeOverlap(a, poseA, b, poseB);
    if (quick == Overlap::Unsure) {
      ++tally.unsure;
      return;
    }
    bool bullet = _bullet.Touch(a, poseA, b, poseB);
    if (bullet == (quick == Overlap::Yes)) {
      ++tally.agreed;
      return;
    }
    if (tally.wrong++ == 0) {
      const btVector3 d = poseB.getOrigin() - poseA.getOrigin();
      tally.firstWrong = std::string("Bullet says ") + (bullet ? "touching" : "apart") +
                         " at offset " + std::to_string(d.x()) + " " + std::to_string(d.y()) + " " +
                         std::to_string(d.z());
    }
  }

  std::mt19937 _random{20240611};
  BulletReference _bullet;
};

TEST_F(ShapeOverlapTest, AgreesWithBulletOnRandomPosesOfSpheresAndBoxes) {
  struct Case {
    const char* name;
    bool sphereA;
    bool sphereB;
  };
  const Case cases[] = {{"sphere and sphere", true, true},
                        {"sphere and box", true, false},
                        {"box and sphere", false, true},
                        {"box and box", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tally tally;
    for (int i = 0; i < 3000; ++i) {
      auto a = RandomShape(c.sphereA);
      auto b = RandomShape(c.sphereB);
      btTransform poseA(SomeRotation(), RandomVector(3.0f));
      // Offsets from well apart to deep inside, many of them close to the touching distance.
      const float reach = Reach(*a) + Reach(*b);
      btVector3 offset = RandomVector(1.0f);
      if (offset.length2() < 1e-6f) offset = btVector3(1, 0, 0);
      offset = offset.normalized() * reach * Uniform(0.0f, 1.2f);
      btTransform poseB(SomeRotation(), poseA.getOrigin() + offset);
      Compare(*a, poseA, *b, poseB, tally);
    }
    EXPECT_EQ(tally.wrong, 0) << tally.firstWrong;
    // The closed form decides nearly every pose; Bullet's slow test is the exception.
    EXPECT_GT(tally.agreed, 2900);
  }
}

TEST_F(ShapeOverlapTest, RaysMeetSpheresAndBoxesWhereBulletsRayTestDoes) {
  for (bool sphere : {true, false}) {
    SCOPED_TRACE(sphere ? "sphere" : "box");
    int agreed = 0;
    int unsure = 0;
    for (int i = 0; i < 3000; ++i) {
      auto shape = RandomShape(sphere);
      btTransform pose(SomeRotation(), RandomVector(2.0f));
      // Rays from outside towards points around the shape, some short of it, some through it.
      const float reach = Reach(*shape);
      btVector3 from = pose.getOrigin() + RandomVector(1.0f).normalized() * reach * 3.0f;
      btVector3 aim = pose.getOrigin() + RandomVector(reach * 1.2f);
      btVector3 to = from + (aim - from) * Uniform(0.3f, 3.0f);
      auto quick = RayShape(from, to, *shape, pose);
      if (quick.hit == Overlap::Unsure) {
        ++unsure;
        continue;
      }
      btScalar fraction = 1;
      const bool bullet = _bullet.Ray(from, to, *shape, pose, fraction);
      ASSERT_EQ(bullet, quick.hit == Overlap::Yes) << "ray " << i;
      if (bullet) {
        ASSERT_NEAR(quick.normal.length(), 1.0f, 1e-4f);
        const btScalar facing = -quick.normal.dot((to - from).normalized());
        ASSERT_GT(facing, 0.0f) << "the normal faces the ray";
        // Bullet's cast stops within 0.01 of the surface, which is further along a slanting ray.
        ASSERT_NEAR(quick.fraction * (to - from).length(), fraction * (to - from).length(),
                    0.011f / facing)
            << "ray " << i;
      }
      ++agreed;
    }
    // Small boxes (from 0.05) lose a good share of their faces to the band.
    EXPECT_GT(agreed, 2500) << unsure << " rays left to Bullet";
  }
}

TEST_F(ShapeOverlapTest, PosesAtTheTouchingDistanceAreLeftToBullet) {
  // A sphere of radius 0.5 beside a box face (half extent 1 along x), the gap swept through zero.
  btSphereShape sphere(0.5f);
  btBoxShape box(btVector3(1.0f, 1.0f, 1.0f));
  const btTransform boxPose = btTransform::getIdentity();
  struct Case {
    float gap;
    Overlap expected;
  };
  const Case cases[] = {{0.1f, Overlap::No},     {1e-5f, Overlap::Unsure},
                        {0.0f, Overlap::Unsure}, {-1e-5f, Overlap::Unsure},
                        {-0.1f, Overlap::Yes},   {-1.4f, Overlap::Yes}};
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap));
    btTransform spherePose(btQuaternion::getIdentity(), btVector3(1.5f + c.gap, 0.2f, -0.3f));
    EXPECT_EQ(ShapeOverlap(sphere, spherePose, box, boxPose), c.expected);
    EXPECT_EQ(ShapeOverlap(box, boxPose, sphere, spherePose), c.expected);
  }
  // Other shapes always go to Bullet.
  btCapsuleShape capsule(0.5f, 1.0f);
  EXPECT_EQ(ShapeOverlap(capsule, boxPose, box, boxPose), Overlap::Unsure);
}

}  // namespace
