// The batcher alone, without GL: which items each pass sees, how they group into calls, and the
// instance data each call reads.

#include "engine/render/mesh_batcher.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace engine::render {
namespace {

// A camera at the origin looking down +z in the game's left-handed world, as Camera builds it.
Mat4 CameraViewProj() {
  const Mat4 view = glm::lookAtLH(Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f));
  return glm::perspectiveLH(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) * view;
}

// A shadow map over the square x, z in [-10, 10] around the origin only.
Mat4 SmallShadowViewProj() { return glm::orthoLH(-10.0f, 10.0f, -10.0f, 10.0f, -10.0f, 10.0f); }

MeshBatcher::Item ItemAt(uint32_t mesh, const Vec3& position, const Material& material,
                         bool castShadows = true) {
  MeshBatcher::Item item;
  item.mesh = mesh;
  item.meshRadius = 0.5f;
  item.model = glm::translate(Mat4(1.0f), position);
  item.material = &material;
  item.castShadows = castShadows;
  return item;
}

class MeshBatcherTest : public ::testing::Test {
 protected:
  Material red_{{1.0f, 0.0f, 0.0f, 1.0f}, true, {0.0f, 0.0f, 0.0f, 1.0f}, true};
  Material glow_{{0.0f, 0.0f, 1.0f, 1.0f}, false, {0.5f, 0.25f, 0.0f, 1.0f}, false};
  MeshBatcher batcher_;
};

TEST_F(MeshBatcherTest, EachPassSeesWhatItsVolumeHolds) {
  struct Case {
    const char* name;
    Vec3 position;
    bool castShadows;
    bool shadows;
    int onScreen;
    int inShadow;
    int culled;
  };
  const Case cases[] = {
      {"ahead, near: both passes", {0.0f, 0.0f, 5.0f}, true, true, 1, 1, 0},
      {"ahead, far: camera only", {0.0f, 0.0f, 50.0f}, true, true, 1, 0, 0},
      {"behind, near: shadow map only", {0.0f, 0.0f, -5.0f}, true, true, 0, 1, 0},
      {"behind, far: culled", {0.0f, 0.0f, -50.0f}, true, true, 0, 0, 1},
      {"beyond the far plane: culled", {0.0f, 0.0f, 150.0f}, true, true, 0, 0, 1},
      {"casts no shadow: camera only", {0.0f, 0.0f, 5.0f}, false, true, 1, 0, 0},
      {"shadows off: camera only", {0.0f, 0.0f, 5.0f}, true, false, 1, 0, 0},
      {"behind, shadows off: culled", {0.0f, 0.0f, -5.0f}, true, false, 0, 0, 1},
      {"centre in front of the near plane", {0.0f, 0.0f, 0.3f}, true, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A lit receiver on screen that casts nothing itself, on the light's axis (the light looks
    // down +z too), so that every caster on that axis may shade it.
    std::vector<MeshBatcher::Item> items = {ItemAt(0, c.position, red_, c.castShadows),
                                            ItemAt(0, {0.0f, 0.0f, 8.0f}, red_, false)};
    batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), c.shadows);
    EXPECT_EQ(batcher_.MainInstances(), c.onScreen + 1);
    int inShadow = 0;
    for (const auto& b : batcher_.ShadowBatches()) inShadow += static_cast<int>(b.instanceCount);
    EXPECT_EQ(inShadow, c.inShadow);
    EXPECT_EQ(batcher_.Culled(), c.culled);
    EXPECT_EQ(batcher_.InstanceData().size(),
              static_cast<size_t>(c.onScreen + 1 + c.inShadow) * MeshBatcher::kInstanceFloats);
  }
}

TEST_F(MeshBatcherTest, OnlyCastersWhoseShadowALitSurfaceOnScreenCanReadGoIntoTheMap) {
  // The light looks down +z like the camera; the casters stand behind the camera, out of its
  // view, where only their shadows could matter.
  struct Case {
    const char* name;
    Vec3 caster;
    const Material* receiverMaterial;
    bool inShadow;
  };
  const Case cases[] = {
      {"on the receiver's line to the light", {0.0f, 0.0f, -5.0f}, &red_, true},
      {"beside it, its edge over the receiver", {0.99f, 0.0f, -5.0f}, &red_, true},
      {"off to the side", {5.0f, 0.0f, -5.0f}, &red_, false},
      {"above it", {0.0f, 5.0f, -5.0f}, &red_, false},
      {"on the line, but the receiver is unlit", {0.0f, 0.0f, -5.0f}, &glow_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MeshBatcher::Item> items = {
        ItemAt(0, c.caster, red_), ItemAt(0, {0.0f, 0.0f, 8.0f}, *c.receiverMaterial, false)};
    batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), true);
    EXPECT_EQ(batcher_.MainInstances(), 1);
    EXPECT_EQ(batcher_.ShadowBatches().size(), c.inShadow ? 1u : 0u);
    EXPECT_EQ(batcher_.Culled(), c.inShadow ? 0 : 1);
    EXPECT_EQ(batcher_.Region().Empty(), c.receiverMaterial == &glow_);
  }
  // With the cut off, the whole map is drawn: the caster off to the side goes in as well.
  batcher_.SetShadowRegionCut(false);
  std::vector<MeshBatcher::Item> items = {ItemAt(0, {5.0f, 0.0f, -5.0f}, red_),
                                          ItemAt(0, {0.0f, 0.0f, 8.0f}, red_, false)};
  batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), true);
  EXPECT_TRUE(batcher_.Region().IsWhole());
  EXPECT_EQ(batcher_.ShadowBatches().size(), 1u);
}

TEST_F(MeshBatcherTest, ItemsOfOneMeshBecomeOneCallWhateverTheirOrder) {
  std::vector<MeshBatcher::Item> items = {
      ItemAt(1, {0.0f, 0.0f, 4.0f}, red_), ItemAt(0, {1.0f, 0.0f, 5.0f}, red_),
      ItemAt(1, {0.0f, 0.0f, 6.0f}, glow_), ItemAt(0, {-1.0f, 0.0f, 7.0f}, red_),
      ItemAt(0, {0.0f, 1.0f, 8.0f}, glow_)};
  batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), true);
  const auto& main = batcher_.MainBatches();
  ASSERT_EQ(main.size(), 2u);
  size_t boxes = 0;
  size_t spheres = 0;
  for (const auto& b : main) (b.mesh == 0 ? boxes : spheres) += b.instanceCount;
  EXPECT_EQ(boxes, 3u);
  EXPECT_EQ(spheres, 2u);
  // The calls' ranges tile the buffer: the camera's first, then the shadow map's.
  const auto& shadow = batcher_.ShadowBatches();
  ASSERT_EQ(shadow.size(), 2u);
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const auto* pass : {&main, &shadow}) {
    for (const auto& b : *pass) ranges.emplace_back(b.firstInstance, b.instanceCount);
  }
  std::sort(ranges.begin(), ranges.end());
  size_t next = 0;
  for (const auto& [first, count] : ranges) {
    EXPECT_EQ(first, next);
    next = first + count;
  }
  EXPECT_EQ(next, 10u);
  for (const auto& b : shadow) EXPECT_GE(b.firstInstance, 5u);
  EXPECT_EQ(batcher_.InstanceData().size(), 10 * MeshBatcher::kInstanceFloats);
}

TEST_F(MeshBatcherTest, EachPassDrawsNearToFar) {
  // Mesh 0 has instances at 8, 4 and 6 m ahead; mesh 1 one at 3 m, so its call goes first.
  std::vector<MeshBatcher::Item> items = {
      ItemAt(0, {0.0f, 0.0f, 8.0f}, red_), ItemAt(0, {0.0f, 0.0f, 4.0f}, red_),
      ItemAt(1, {0.0f, 0.0f, 3.0f}, red_), ItemAt(0, {0.0f, 0.0f, 6.0f}, red_)};
  // A light looking down +z as well, from further back: the same order, nearest first.
  const Mat4 light = glm::orthoLH(-10.0f, 10.0f, -10.0f, 10.0f, -20.0f, 20.0f);
  batcher_.Build(items, CameraViewProj(), light, true);
  const std::vector<float>& data = batcher_.InstanceData();
  auto zOf = [&](size_t instance) { return data[instance * MeshBatcher::kInstanceFloats + 14]; };
  for (const auto* pass : {&batcher_.MainBatches(), &batcher_.ShadowBatches()}) {
    ASSERT_EQ(pass->size(), 2u);
    EXPECT_EQ((*pass)[0].mesh, 1u) << "the call with the nearest instance first";
    EXPECT_FLOAT_EQ(zOf((*pass)[0].firstInstance), 3.0f);
    const auto& boxes = (*pass)[1];
    ASSERT_EQ(boxes.instanceCount, 3u);
    EXPECT_FLOAT_EQ(zOf(boxes.firstInstance), 4.0f);
    EXPECT_FLOAT_EQ(zOf(boxes.firstInstance + 1), 6.0f);
    EXPECT_FLOAT_EQ(zOf(boxes.firstInstance + 2), 8.0f);
  }
  // Seen from the other side, the light's pass turns around.
  const Mat4 back = glm::orthoLH(-10.0f, 10.0f, -10.0f, 10.0f, -20.0f, 20.0f) *
                    glm::lookAtLH(Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f));
  batcher_.Build(items, CameraViewProj(), back, true);
  const auto& shadow = batcher_.ShadowBatches();
  ASSERT_EQ(shadow.size(), 2u);
  EXPECT_EQ(shadow[0].mesh, 0u);
  EXPECT_FLOAT_EQ(zOf(shadow[0].firstInstance), 8.0f);
}

TEST_F(MeshBatcherTest, AnInstanceCarriesItsMatrixMaterialAndNormalMatrix) {
  MeshBatcher::Item item = ItemAt(0, {2.0f, 0.0f, 9.0f}, glow_);
  item.model = item.model * glm::scale(Mat4(1.0f), Vec3(2.0f, 4.0f, 1.0f));
  std::vector<MeshBatcher::Item> items = {item};
  batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), false);
  const std::vector<float>& data = batcher_.InstanceData();
  ASSERT_EQ(data.size(), MeshBatcher::kInstanceFloats);
  EXPECT_FLOAT_EQ(data[0], 2.0f) << "column 0 of the model";
  EXPECT_FLOAT_EQ(data[5], 4.0f) << "column 1 of the model";
  EXPECT_FLOAT_EQ(data[12], 2.0f) << "the translation";
  EXPECT_FLOAT_EQ(data[14], 9.0f);
  const float material[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(data[16 + i], material[i]) << "material " << i;
  // The inverse transpose of the stretch: normals of a tall box tilt less.
  EXPECT_FLOAT_EQ(data[24], 0.5f);
  EXPECT_FLOAT_EQ(data[28], 0.25f);
  EXPECT_FLOAT_EQ(data[32], 1.0f);
}

TEST_F(MeshBatcherTest, AStretchedItemIsCulledByItsStretchedRadius) {
  // A sphere stretched ten times sits 4 m behind the near plane's side; its radius reaches in.
  MeshBatcher::Item item = ItemAt(0, {0.0f, 0.0f, -4.0f}, red_);
  std::vector<MeshBatcher::Item> items = {item};
  batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), false);
  EXPECT_EQ(batcher_.Culled(), 1);
  items[0].model = items[0].model * glm::scale(Mat4(1.0f), Vec3(10.0f));
  batcher_.Build(items, CameraViewProj(), SmallShadowViewProj(), false);
  EXPECT_EQ(batcher_.Culled(), 0);
  EXPECT_EQ(batcher_.MainInstances(), 1);
}

TEST(UnitShapeTest, StretchableShapesShareTheUnitMeshOthersKeepTheirs) {
  struct Case {
    const char* name;
    Primitive shape;
    Vec3 stretch;
    bool unit;
  };
  Primitive box;
  box.size = Vec3(2.0f, 3.0f, 4.0f);
  Primitive flatBox = box;
  flatBox.size.y = 0.0f;
  Primitive plane;
  plane.kind = Primitive::Kind::Plane;
  plane.size = Vec3(5.0f, 0.0f, 6.0f);
  Primitive sphere;
  sphere.kind = Primitive::Kind::Sphere;
  sphere.radius = 2.5f;
  Primitive cone;
  cone.kind = Primitive::Kind::Cone;
  cone.radius = 2.0f;
  cone.height = 3.0f;
  Primitive capsule;
  capsule.kind = Primitive::Kind::Capsule;
  capsule.radius = 2.0f;
  const Case cases[] = {
      {"box", box, {2.0f, 3.0f, 4.0f}, true},
      {"flat box keeps its own mesh", flatBox, {1.0f, 1.0f, 1.0f}, false},
      {"plane", plane, {5.0f, 1.0f, 6.0f}, true},
      {"sphere", sphere, {2.5f, 2.5f, 2.5f}, true},
      {"cone", cone, {2.0f, 3.0f, 2.0f}, true},
      {"capsule keeps its caps", capsule, {1.0f, 1.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 stretch(0.0f);
    const Primitive unit = UnitShape(c.shape, stretch);
    EXPECT_EQ(stretch, c.stretch);
    if (c.unit) {
      Primitive again = c.shape;
      again.size *= 3.0f;
      again.radius *= 3.0f;
      again.height *= 3.0f;
      Vec3 ignored;
      EXPECT_EQ(UnitShape(again, ignored).Key(), unit.Key()) << "sizes share one mesh";
    } else {
      EXPECT_EQ(unit.Key(), c.shape.Key());
    }
  }
}

}  // namespace
}  // namespace engine::render
