/*
 * Pins down the conventions of the math helpers, the random generator and the transform hierarchy
 * with poses that can be worked out by hand. The math tests turn Euler angles into rotations and
 * back and compare where the axes end up, since different angles can describe one rotation. The
 * random tests seed a shared static generator before drawing from it. The transform tests build
 * small parent and child trees through the fixture's Make and check how world and local values
 * follow each other through moves, scaling, reparenting and copying.
 */
#include "engine/base/random.h"
#include "engine/math/math.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using engine::Quat;
using engine::SceneObject;
using engine::Vec3;
using testing_support::EngineHarness;
namespace math = engine::math;

// Compares component by component, because rotations built from sines and cosines rarely hit 0 or
// 1 exactly.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MathTest, EulerAnglesFollowTheConventions) {
  struct Case {
    Vec3 euler;
    Vec3 forward;  // where the rotation takes +z
    Vec3 up;  // where it takes +y
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},  // a positive turn about y turns forward to the right
      {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},  // a positive x turn pitches forward down
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},  // a positive z turn rolls up toward -x
      {{0, 180, 0}, {0, 0, -1}, {0, 1, 0}},
      // z first, then x, then y: pitch down 90, then turn right 90.
      {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},
      {{0, 90, 90}, {1, 0, 0}, {0, 0, 1}},
  };
  // Two axes are enough to fix a rotation: a wrong sign, axis or order of turns moves forward or
  // up away from the expected place.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "euler " << c.euler.x << " " << c.euler.y << " " << c.euler.z);
    Quat q = math::Euler(c.euler);
    ExpectNear(q * math::Forward, c.forward);
    ExpectNear(q * math::Up, c.up);
  }
}

TEST(MathTest, EulerAnglesReadBackInZeroTo360) {
  // Several inputs lie outside the range that is read back. A yaw of 370, for instance, is the
  // same turn as 10, so the loop compares rotations and not the numbers put in.
  const Vec3 cases[] = {{10, 20, 30}, {-10, -20, -30}, {0, 370, 0},  {45, 0, 0},
                        {0, 0, 350},  {300, 200, 100}, {89, 10, 20}, {0, 359.5f, 0}};
  for (const Vec3& euler : cases) {
    SCOPED_TRACE(testing::Message() << euler.x << " " << euler.y << " " << euler.z);
    Vec3 back = math::EulerAngles(math::Euler(euler));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    // The angles read back describe the same rotation.
    EXPECT_LT(math::Angle(math::Euler(back), math::Euler(euler)), 0.05f);
  }
  ExpectNear(math::EulerAngles(math::Euler(0, -90, 0)), {0, 270, 0}, 1e-3f);
  ExpectNear(math::EulerAngles(math::Euler(-10, 0, 0)), {350, 0, 0}, 1e-3f);
}

TEST(MathTest, EulerAtGimbalLockStillDescribesTheRotation) {
  // At a pitch of 90 or -90 the y and z turns share one axis, so the 30 and 40 cannot be told
  // apart again. Only the rotation as a whole has to survive the round trip.
  for (float pitch : {90.0f, -90.0f}) {
    Quat q = math::Euler(pitch, 30, 40);
    EXPECT_LT(math::Angle(math::Euler(math::EulerAngles(q)), q), 0.1f);
  }
}

TEST(MathTest, LookRotationFacesTheDirection) {
  // Includes straight up and straight down, where the direction is parallel to the up axis and no
  // sideways axis follows from the two.
  const Vec3 directions[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1},
                             {0, 1, 0}, {0, -1, 0}, {-3, 0.5f, 2}};
  for (const Vec3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    Quat q = math::LookRotation(d);
    ExpectNear(q * math::Forward, math::Normalized(d));
    // A quaternion that is not of unit length would not be a pure rotation, and the error would
    // grow when it is combined with others.
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
  }
  // Level directions keep the object upright.
  ExpectNear(math::LookRotation({1, 0, 0}) * math::Up, {0, 1, 0});
  // A zero vector has no direction to face. The answer is the identity, not the invalid numbers
  // that dividing by its length would give.
  EXPECT_EQ(math::LookRotation({0, 0, 0}), math::Identity());
}

TEST(MathTest, InterpolationsClampTheirFactor) {
  // A factor of 2 counts as 1 and gives the end value; a factor below 0 counts as 0 and gives the
  // start.
  EXPECT_EQ(math::Lerp(Vec3(0), Vec3(10), 2.0f), Vec3(10));
  EXPECT_EQ(math::Lerp(Vec3(0), Vec3(10), -1.0f), Vec3(0));
  EXPECT_FLOAT_EQ(math::Lerp(0.0f, 4.0f, 0.25f), 1.0f);
  Quat a = math::Euler(0, 0, 0);
  Quat b = math::Euler(0, 90, 0);
  EXPECT_LT(math::Angle(math::Slerp(a, b, 5.0f), b), 0.01f);
  EXPECT_LT(math::Angle(math::Slerp(a, b, -5.0f), a), 0.01f);
  EXPECT_NEAR(math::EulerAngles(math::Slerp(a, b, 0.5f)).y, 45.0f, 1e-3f);
  EXPECT_NEAR(math::EulerAngles(math::Lerp(a, b, 0.5f)).y, 45.0f, 1e-3f);
  // The short way round: from 350 to 10 goes through 0.
  Quat c = math::Slerp(math::Euler(0, 350, 0), math::Euler(0, 10, 0), 0.5f);
  // Halfway along the 20 degrees through 0 is no turn at all. The long way round would end at 180.
  EXPECT_LT(math::Angle(c, math::Identity()), 0.01f);
}

TEST(RandomTest, RangesFollowTheConventions) {
  // A fixed seed makes the draws repeatable, so the checks on the extremes below cannot fail by
  // chance from one run to the next.
  engine::Random::Seed(7);
  std::set<int> seen;
  // Starts at the opposite ends, so the first value drawn replaces both.
  float lowest = 1.0f;
  float highest = 0.0f;
  for (int i = 0; i < 20000; ++i) {
    int v = engine::Random::Range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);  // the upper end is excluded
    seen.insert(v);
    // Float arguments select the other overload, whose upper end is allowed, unlike that of the
    // integer one.
    float f = engine::Random::Range(2.0f, 3.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 3.0f);
    float u = engine::Random::Value();
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  EXPECT_EQ(seen.size(), 3u);
  // With 20,000 even draws about 20 are expected below 0.001 and as many above 0.999, so both ends
  // of the range should be reached.
  EXPECT_LT(lowest, 0.001f);
  EXPECT_GT(highest, 0.999f);
  // An empty or reversed range gives its first argument back. From -3 up to but not including -2,
  // -3 is the only choice.
  EXPECT_EQ(engine::Random::Range(5, 5), 5);
  EXPECT_EQ(engine::Random::Range(5, 2), 5);
  EXPECT_EQ(engine::Random::Range(-3, -2), -3);
}

TEST(RandomTest, SameSeedSameDraws) {
  // Seeds inside the helper, so each list begins from a known state whatever was drawn before.
  // Every entry mixes a float and an integer draw, which covers both overloads in one sequence.
  auto draws = [](uint32_t seed) {
    engine::Random::Seed(seed);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i)
      out.push_back(engine::Random::Range(-1.0f, 1.0f) + engine::Random::Range(0, 100));
    return out;
  };
  EXPECT_EQ(draws(42), draws(42));
  EXPECT_NE(draws(42), draws(43));
}

class TransformTest : public ::testing::Test {
 protected:
  SceneObject* Make(const char* name, SceneObject* parent = nullptr) {
    SceneObject* o = engine.CreateObject(name);
    // Passing false keeps the local pose, so a new child sits exactly on its parent wherever that
    // is.
    if (parent) o->GetTransform().SetParent(&parent->GetTransform(), false);
    return o;
  }
  EngineHarness engine;
};

TEST_F(TransformTest, WorldAndLocalPosesCompose) {
  SceneObject* parent = Make("parent");
  parent->GetTransform().SetPosition({10, 0, 0});
  parent->GetTransform().SetEulerAngles({0, 90, 0});
  parent->GetTransform().SetLocalScale(Vec3(2.0f));
  SceneObject* child = Make("child", parent);
  child->GetTransform().SetLocalPosition({0, 0, 1});
  // One unit forward of a parent turned right and scaled by 2 is two units to the right.
  ExpectNear(child->GetTransform().Position(), {12, 0, 0});
  ExpectNear(child->GetTransform().Forward(), {1, 0, 0});
  ExpectNear(child->GetTransform().Right(), {0, 0, -1});
  // The target lies 4 units along -z from the parent, which is the parent's right after the turn.
  // Divided by the scale of 2 that is a local x of 2.
  child->GetTransform().SetPosition({10, 0, -4});
  ExpectNear(child->GetTransform().LocalPosition(), {2, 0, 0});
  ExpectNear(parent->GetTransform().InverseTransformPoint({10, 0, -4}), {2, 0, 0});
  // A direction is only rotated. The parent's position and its scale of 2 leave the length at 1.
  ExpectNear(parent->GetTransform().TransformDirection({0, 0, 1}), {1, 0, 0});
  ExpectNear(parent->GetTransform().InverseTransformDirection({1, 0, 0}), {0, 0, 1});
}

TEST_F(TransformTest, ReparentingKeepsOrDropsTheWorldPose) {
  SceneObject* a = Make("a");
  a->GetTransform().SetPosition({5, 0, 0});
  a->GetTransform().SetEulerAngles({0, 90, 0});
  SceneObject* b = Make("b");
  b->GetTransform().SetPosition({1, 2, 3});

  // Keeping the world pose means new local values: the offset (-4, 2, 3) from a, seen along a's
  // turned axes, becomes (-3, 2, -4).
  b->GetTransform().SetParent(&a->GetTransform(), true);
  ExpectNear(b->GetTransform().Position(), {1, 2, 3});
  EXPECT_EQ(a->GetTransform().ChildCount(), 1);

  b->GetTransform().SetParent(nullptr, false);
  // Dropping the world pose keeps the local values, which now are world values.
  Vec3 local = b->GetTransform().LocalPosition();
  ExpectNear(b->GetTransform().Position(), local);

  SceneObject* c = Make("c");
  c->GetTransform().SetLocalPosition({0, 0, 1});
  c->GetTransform().SetParent(&a->GetTransform(), false);
  // The local step of 1 forward points along +x under the turned parent: 5 + 1 = 6.
  ExpectNear(c->GetTransform().Position(), {6, 0, 0});
}

TEST_F(TransformTest, ParentUnderOwnChildIsRefused) {
  SceneObject* a = Make("a");
  SceneObject* b = Make("b", a);
  // Frees b first, so that a can go under it without closing a loop.
  b->GetTransform().SetParent(nullptr);
  a->GetTransform().SetParent(&b->GetTransform());
  EXPECT_EQ(a->GetTransform().Parent(), &b->GetTransform());
  b->GetTransform().SetParent(&a->GetTransform());  // would make a loop
  // The refused call changes nothing: b stays a root and does not lose or swap its parent.
  EXPECT_EQ(b->GetTransform().Parent(), nullptr);
}

TEST_F(TransformTest, ChildrenKeepTheirOrder) {
  SceneObject* root = Make("root");
  Make("one", root);
  SceneObject* two = Make("two", root);
  Make("three", root);
  two->GetTransform().SetSiblingIndex(0);
  std::vector<std::string> names;
  for (auto* t : root->GetTransform().Children()) names.push_back(t->GetSceneObject().Name());
  EXPECT_EQ(names, (std::vector<std::string>{"two", "one", "three"}));
  EXPECT_EQ(root->GetTransform().Find("three"),
            &root->GetTransform().GetChild(2)->GetSceneObject().GetTransform());
  EXPECT_EQ(root->GetTransform().Find("nope"), nullptr);
}

struct Marker : engine::Component {
  int id = 0;
};

TEST_F(TransformTest, QueriesFindActiveComponentsDepthFirstParentsFirst) {
  SceneObject* root = Make("root");
  SceneObject* a = Make("a", root);
  SceneObject* a1 = Make("a1", a);
  SceneObject* b = Make("b", root);
  // The markers are added in the order 2, 3, 1, so a result of 1, 2, 3 can only come from walking
  // the tree and not from the order of creation.
  a1->AddComponent<Marker>()->id = 2;
  b->AddComponent<Marker>()->id = 3;
  a->AddComponent<Marker>()->id = 1;
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 1);
  std::vector<int> order;
  for (Marker* m : root->GetComponentsInChildren<Marker>()) order.push_back(m->id);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Switching a off hides a1 below it as well, which leaves marker 3 as the first active one.
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 3);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(true)->id, 1);
  // The object's own switch is still on; it is inactive only because of its parent.
  EXPECT_FALSE(a1->ActiveInHierarchy());
  EXPECT_TRUE(a1->ActiveSelf());
  // The search upward begins at the object itself, so a1 finds its own marker before the one on a.
  EXPECT_EQ(a1->GetComponentInParent<Marker>()->id, 2);
  // Engine-wide lookups see active objects only.
  EXPECT_EQ(engine.FindObjectOfType<Marker>()->id, 3);
  b->SetTag("Player");
  EXPECT_EQ(engine.FindWithTag("Player"), b);
  b->SetActive(false);
  EXPECT_EQ(engine.FindWithTag("Player"), nullptr);
  EXPECT_EQ(engine.FindObjectOfType<Marker>(), nullptr);
}

TEST_F(TransformTest, WorldPosesReadAgainFollowEveryChangeAbove) {
  // World poses are cached: each read after a change anywhere up the chain must see it.
  SceneObject* root = Make("root");
  SceneObject* middle = Make("middle", root);
  SceneObject* leaf = Make("leaf", middle);
  middle->GetTransform().SetLocalPosition({0, 1, 0});
  leaf->GetTransform().SetLocalPosition({0, 0, 1});
  ExpectNear(leaf->GetTransform().Position(), {0, 1, 1});
  root->GetTransform().SetPosition({5, 0, 0});
  ExpectNear(leaf->GetTransform().Position(), {5, 1, 1});
  root->GetTransform().SetLocalScale(Vec3(2.0f));
  // The scale stretches the offset below the root but not the root's own position: (5, 0, 0) + 2 *
  // (0, 1, 1).
  ExpectNear(leaf->GetTransform().Position(), {5, 2, 2});
  // Two world units in front of the leaf are one local unit, because the root's scale applies to
  // the leaf's space too.
  ExpectNear(leaf->GetTransform().InverseTransformPoint({5, 2, 4}), {0, 0, 1});
  middle->GetTransform().SetLocalEulerAngles({0, 90, 0});
  // The turn swings the leaf's offset from +z to +x, and the scale doubles it: 5 + 2 = 7, with z
  // back at 0.
  ExpectNear(leaf->GetTransform().Position(), {7, 2, 0});
  // Out from under the scaled root, keeping the local pose: the root's move and scale are gone.
  middle->GetTransform().SetParent(nullptr, false);
  // What remains is the middle's local (0, 1, 0) plus the leaf's offset turned to (1, 0, 0).
  ExpectNear(leaf->GetTransform().Position(), {1, 1, 0});
  // The old root is no longer above the leaf, so moving it must not show.
  root->GetTransform().SetPosition({-5, 0, 0});
  ExpectNear(leaf->GetTransform().Position(), {1, 1, 0});
  // A copy reads its own pose, not a stale one.
  SceneObject* copy = engine.Instantiate(*middle);
  ExpectNear(copy->GetTransform().Find("leaf")->Position(), {1, 1, 0});
  // Moving the copy takes its own leaf along, to (0, 0, 3) + (1, 0, 0), and leaves the original
  // where it was.
  copy->GetTransform().SetPosition({0, 0, 3});
  ExpectNear(copy->GetTransform().Find("leaf")->Position(), {1, 0, 3});
  ExpectNear(leaf->GetTransform().Position(), {1, 1, 0});
}

TEST_F(TransformTest, VersionCountsChangesOfTheTransform) {
  SceneObject* a = Make("a");
  // Compared with a starting value, since creating the object may already have counted. Each of
  // the two calls below has to add exactly one.
  uint64_t before = a->GetTransform().Version();
  a->GetTransform().SetPosition({1, 0, 0});
  a->GetTransform().Rotate({0, 1, 0}, 10.0f);
  EXPECT_EQ(a->GetTransform().Version(), before + 2);
}

}  // namespace
