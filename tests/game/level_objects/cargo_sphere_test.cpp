/*
 * Checks the look and the size that a CargoSphere draws on its first frame. Where an exact result
 * is expected, a test seeds the generator, makes the draws itself, seeds again with the same value
 * and lets the item run, so the order and number of its draws are tested too. Sphere() builds the
 * item, Looks() gives it colours that can be told apart, and Step() runs the frame in which the
 * drawing happens.
 */
#include "cargo_finish_fixture.h"

#include "engine/base/random.h"
#include "engine/math/math.h"
#include "engine/render/mesh_renderer.h"
#include "game/level_objects/cargo_sphere.h"

#include <algorithm>

namespace cargo_test {
namespace {

using engine::render::Material;
using engine::render::MeshRenderer;
using game::CargoSphere;

class CargoSphereTest : public CargoFixture {
 protected:
  /// A round item with a renderer and the given looks; it runs its first frame at the next Step.
  CargoSphere* Sphere(const Vec3& scale, const std::vector<Material>& looks) {
    engine::SceneObject* object = Object("Ball", Vec3(0.0f), boxLayer);
    object->GetTransform().SetLocalScale(scale);
    auto* renderer = object->AddComponent<MeshRenderer>();
    // Black matches none of the colours from Looks(), whose green is 0.5, so a ball that got no
    // look can be recognised.
    renderer->material.color = engine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    auto* sphere = object->AddComponent<CargoSphere>();
    sphere->Materials() = looks;
    return sphere;
  }
  static std::vector<Material> Looks(int count) {
    std::vector<Material> looks;
    for (int i = 0; i < count; ++i) {
      Material look;
      // Red grows by 0.1 per look, from 0.1 for the first to 0.6 for the sixth, because the tests
      // tell looks apart by colour alone.
      look.color = engine::Color{0.1f * static_cast<float>(i + 1), 0.5f, 0.2f, 1.0f};
      looks.push_back(look);
    }
    return looks;
  }
};

TEST_F(CargoSphereTest, TheDrawnLookGoesToTheRendererAndTheDrawnFactorToTheScale) {
  struct Case {
    int looks;
    uint32_t seed;
    Vec3 scale;
  };
  const Case cases[] = {{1, 3u, Vec3(1.0f)},
                        {3, 8u, Vec3(2.0f)},
                        {4, 21u, Vec3(0.5f, 1.0f, 2.0f)},
                        {6, 400u, Vec3(0.3f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.looks) + " looks, seed " + std::to_string(c.seed));
    // The look is drawn first, then the size.
    engine::Random::Seed(c.seed);
    // The result is used as an index below, so this relies on the integer Range leaving out its
    // upper bound: three looks give 0, 1 or 2.
    const int look = engine::Random::Range(0, c.looks);
    const float factor = engine::Random::Range(CargoSphere::kMinScale, CargoSphere::kMaxScale);
    // Seeding again rewinds the generator, so the item meets the same numbers as the two draws
    // above.
    engine::Random::Seed(c.seed);
    CargoSphere* sphere = Sphere(c.scale, Looks(c.looks));
    auto* renderer = sphere->GetComponent<MeshRenderer>();
    // Nothing happens before the item's first frame.
    EXPECT_EQ(sphere->GetTransform().LocalScale(), c.scale);
    Step();
    EXPECT_EQ(renderer->material.color, Looks(c.looks)[static_cast<size_t>(look)].color);
    const Vec3 scaled = sphere->GetTransform().LocalScale();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(scaled[axis], c.scale[axis] * factor) << "axis " << axis;
    }
    // Later frames leave look and size alone.
    Step(3);
    EXPECT_EQ(sphere->GetTransform().LocalScale(), scaled);
    engine::Destroy(&sphere->GetSceneObject());
    Step();
  }
}

TEST_F(CargoSphereTest, ABallOfScaleTwoEndsBetweenOneAndTwoPointFourAndEveryLookComesUp) {
  engine::Random::Seed(12345u);
  const int looks = 3;
  std::vector<int> lookSeen(looks, 0);
  float smallest = 10.0f;
  float largest = 0.0f;
  for (int i = 0; i < 400; ++i) {
    CargoSphere* sphere = Sphere(Vec3(2.0f), Looks(looks));
    Step();
    const Vec3 scale = sphere->GetTransform().LocalScale();
    // With a starting scale of 2, limits of 1.0 and 2.4 stand for factors from 0.5 to 1.2.
    ASSERT_GE(scale.x, 1.0f);
    ASSERT_LE(scale.x, 2.4f);
    ASSERT_EQ(scale.x, scale.y);
    ASSERT_EQ(scale.x, scale.z);
    smallest = std::min(smallest, scale.x);
    largest = std::max(largest, scale.x);
    const engine::Color color = sphere->GetComponent<MeshRenderer>()->material.color;
    for (int l = 0; l < looks; ++l) {
      if (color == Looks(looks)[static_cast<size_t>(l)].color) ++lookSeen[static_cast<size_t>(l)];
    }
    engine::Destroy(&sphere->GetSceneObject());
    Step();
  }
  // The draws spread over the whole range.
  EXPECT_LT(smallest, 1.1f);
  EXPECT_GT(largest, 2.3f);
  for (int l = 0; l < looks; ++l) {
    SCOPED_TRACE("look " + std::to_string(l));
    // An even share would be about 133 of 400 balls; 80 leaves room for chance, and the fixed seed
    // makes the counts repeat.
    EXPECT_GT(lookSeen[static_cast<size_t>(l)], 80);
  }
  // A ball that kept its black colour would match no look and bring the sum below 400.
  EXPECT_EQ(lookSeen[0] + lookSeen[1] + lookSeen[2], 400);
}

TEST_F(CargoSphereTest, WithoutLooksTheItemKeepsItsOwnAndStillGetsItsSize) {
  engine::Random::Seed(77u);
  // Only the size is drawn here: with an empty list the item must not use up a number for the
  // look, or its factor would differ from this one.
  const float factor = engine::Random::Range(CargoSphere::kMinScale, CargoSphere::kMaxScale);
  engine::Random::Seed(77u);
  CargoSphere* sphere = Sphere(Vec3(1.0f), {});
  Step();
  const engine::Color own{0.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_EQ(sphere->GetComponent<MeshRenderer>()->material.color, own);
  EXPECT_FLOAT_EQ(sphere->GetTransform().LocalScale().x, factor);
}

}  // namespace
}  // namespace cargo_test
