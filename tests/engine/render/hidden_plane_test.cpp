// A plane on screen leaves out what solid boxes hide of it (the water under the ground): the
// batcher's pieces, and through Mesa the picture, which stays as the whole plane gives it.

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/light.h"
#include "engine/render/mesh_batcher.h"
#include "render_fixture.h"

namespace {

using engine::Color;
using engine::Mat4;
using engine::Vec3;
using engine::Vec4;
using engine::render::Material;
using engine::render::MeshBatcher;
using Kind = engine::render::Primitive::Kind;

// A camera at eye looking at target, in the game's left-handed world.
Mat4 ViewProj(const Vec3& eye, const Vec3& target) {
  const Mat4 view = glm::lookAtLH(eye, target, Vec3(0.0f, 1.0f, 0.0f));
  return glm::perspectiveLH(glm::radians(45.0f), 0.5625f, 0.3f, 160.0f) * view;
}

// A unit plane stretched 400 times about z 20 at y -2.5, so it spans x -200 to 200 and z -180 to
// 220. It is mesh 0, the one Covered looks for. The item holds only a pointer to the material,
// which must outlive it.
MeshBatcher::Item Water(const Material& material) {
  MeshBatcher::Item item;
  item.mesh = 0;
  item.meshLow = Vec3(-0.5f, 0.0f, -0.5f);
  item.meshHigh = Vec3(0.5f, 0.0f, 0.5f);
  // Rounded up from half the unit square's diagonal, 0.7071, so that the sphere holds the corners.
  item.meshRadius = 0.71f;
  item.model = glm::translate(Mat4(1.0f), Vec3(0.0f, -2.5f, 20.0f)) *
               glm::scale(Mat4(1.0f), Vec3(400.0f, 1.0f, 400.0f));
  item.material = &material;
  item.castShadows = false;
  item.shape = MeshBatcher::Shape::Plane;
  return item;
}

// A unit cube stretched to size: centre y -0.5 with height 1 reaches from y -1 to 0. As mesh 1 it
// is passed over by Covered.
MeshBatcher::Item Tile(const Material& material, const Vec3& centre, const Vec3& size) {
  MeshBatcher::Item item;
  item.mesh = 1;
  item.meshLow = Vec3(-0.5f);
  item.meshHigh = Vec3(0.5f);
  item.meshRadius = 0.87f;
  item.model = glm::translate(Mat4(1.0f), centre) * glm::scale(Mat4(1.0f), size);
  item.material = &material;
  item.shape = MeshBatcher::Shape::SolidBox;
  return item;
}

// Whether the plane's pieces of the last build cover a world point of the plane.
bool Covered(const MeshBatcher& batcher, const Vec3& point) {
  const std::vector<float>& data = batcher.InstanceData();
  for (const auto& batch : batcher.MainBatches()) {
    if (batch.mesh != 0) continue;
    for (size_t i = batch.firstInstance; i < batch.firstInstance + batch.instanceCount; ++i) {
      Mat4 model;
      // The first 16 floats of an instance are its model matrix, column by column as glm stores
      // it, so they copy straight over.
      std::copy(&data[i * MeshBatcher::kInstanceFloats],
                &data[i * MeshBatcher::kInstanceFloats] + 16, &model[0][0]);
      // Brings the point into the piece's own space, where the piece is the unit square. Only x
      // and z are tested, so the point must lie at the plane's height. On the whole plane (8,
      // -2.5, 10) becomes (0.02, 0, -0.025), which is inside.
      const Vec4 local = glm::inverse(model) * Vec4(point, 1.0f);
      if (std::abs(local.x) <= 0.5f && std::abs(local.z) <= 0.5f) return true;
    }
  }
  return false;
}

TEST(HiddenPlane, WhatABoxHidesOfAPlaneIsLeftOutAndNothingElse) {
  const Material water{{0.3f, 0.7f, 0.85f, 1.0f}, true, {0, 0, 0, 1}, true};
  const Material ground{{0.5f, 0.8f, 0.4f, 1.0f}, true, {0, 0, 0, 1}, true};
  const Vec3 eye(0.0f, 19.0f, -15.0f);
  const Mat4 viewProj = ViewProj(eye, Vec3(0.0f, 0.0f, 10.0f));
  struct Case {
    const char* name;
    Vec3 tileCentre;
    Vec3 tileSize;
    bool cut;
  };
  // The water lies at y -2.5 and the eye at y 19. The first tile spans y -1 to 0, between the two;
  // the second spans -3 to -1 and so crosses the water; the third spans 19.5 to 20.5, above the
  // eye.
  const Case cases[] = {
      {"a tile over the water", {0.0f, -0.5f, 10.0f}, {8.0f, 1.0f, 20.0f}, true},
      {"a tile that reaches down into the water", {0.0f, -2.0f, 10.0f}, {8.0f, 2.0f, 20.0f}, false},
      {"a box above the eye", {0.0f, 20.0f, 10.0f}, {8.0f, 1.0f, 20.0f}, false},
  };
  // One batcher serves all the cases, so a build must not keep pieces of the one before. The cut
  // is not switched on here: the first case relies on it being on by default.
  MeshBatcher batcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MeshBatcher::Item> items = {Water(water), Tile(ground, c.tileCentre, c.tileSize)};
    batcher.Build(items, viewProj, Mat4(1.0f), false);
    EXPECT_EQ(batcher.PlanePieces() > 0, c.cut);
    // Beside the tile, and under the tile where the eye sees past its edge, the water stays.
    EXPECT_TRUE(Covered(batcher, Vec3(8.0f, -2.5f, 10.0f)));
    // The line from the eye to this point passes the first tile's heights, y 0 and -1, at z about
    // -1.6 and -0.9, short of its edge at z 0. The line to z 12 below meets y 0 at about z 8.9,
    // inside the tile.
    EXPECT_TRUE(Covered(batcher, Vec3(0.0f, -2.5f, 0.2f)));
    // Straight under the tile's middle, hidden from the eye, it goes.
    EXPECT_EQ(Covered(batcher, Vec3(0.0f, -2.5f, 12.0f)), !c.cut);
  }
  // Turned off, the plane is drawn whole.
  batcher.SetHiddenPlaneCut(false);
  std::vector<MeshBatcher::Item> items = {Water(water),
                                          Tile(ground, {0.0f, -0.5f, 10.0f}, {8.0f, 1.0f, 20.0f})};
  batcher.Build(items, viewProj, Mat4(1.0f), false);
  EXPECT_EQ(batcher.PlanePieces(), 0);
  EXPECT_TRUE(Covered(batcher, Vec3(0.0f, -2.5f, 12.0f)));
}

class HiddenPlaneRender : public render_test::RenderFixture {
 protected:
  // Counts the pixels that differ at all in red, green or blue and finds the largest difference;
  // alpha is left out. The loops follow the size of a, so b must not be smaller.
  static void Compare(const engine::render::Screenshot& a, const engine::render::Screenshot& b,
                      int& differing, int& largest) {
    differing = 0;
    largest = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        render_test::Rgba p(a.PixelAt(x, y));
        render_test::Rgba q(b.PixelAt(x, y));
        const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        differing += d > 0 ? 1 : 0;
        largest = std::max(largest, d);
      }
    }
  }
};

TEST_F(HiddenPlaneRender, TheWaterBesideTheGroundShowsAsTheWholePlaneShowsIt) {
  auto* sun = engine_->CreateObject("Sun");
  sun->GetTransform().SetRotation(engine::math::Euler(50.0f, -30.0f, 0.0f));
  sun->AddComponent<engine::render::Light>()->shadowStrength = 0.8f;
  auto* water = MakeMesh("Water", Kind::Plane, Vec3(0.0f, -2.5f, 20.0f),
                         Color{0.3f, 0.7f, 0.85f, 1.0f}, true);
  water->mesh.size = Vec3(400.0f, 1.0f, 400.0f);
  // Two ground tiles as the game makes them (a cap over an open body), one on a slant, and a
  // rounded island.
  const struct {
    Vec3 position;
    float heading;
    Vec3 scale;
  } tiles[] = {{{0.0f, 0.0f, 2.0f}, 0.0f, {6.0f, 1.0f, 14.0f}},
               {{4.0f, 0.0f, 14.0f}, 30.0f, {5.0f, 1.0f, 10.0f}}};
  int n = 0;
  for (const auto& t : tiles) {
    engine::SceneObject* tile = engine_->CreateObject("Tile" + std::to_string(n++));
    tile->GetTransform().SetPosition(t.position);
    tile->GetTransform().SetRotation(engine::math::Euler(0.0f, t.heading, 0.0f));
    tile->GetTransform().SetLocalScale(t.scale);
    auto* cap = MakeMesh("Cap", Kind::Box, Vec3(0.0f), Color{0.56f, 0.82f, 0.42f, 1.0f}, true);
    cap->GetTransform().SetParent(&tile->GetTransform(), false);
    // The cap spans y -0.1 to 0 in the tile and the body -1 to -0.1, so they meet and the cap
    // closes the body's open top.
    cap->GetTransform().SetLocalPosition(Vec3(0.0f, -0.05f, 0.0f));
    cap->mesh.size = Vec3(1.0f, 0.1f, 1.0f);
    auto* body = MakeMesh("Body", Kind::Box, Vec3(0.0f), Color{0.63f, 0.44f, 0.29f, 1.0f}, true);
    body->GetTransform().SetParent(&tile->GetTransform(), false);
    body->GetTransform().SetLocalPosition(Vec3(0.0f, -0.55f, 0.0f));
    body->mesh.size = Vec3(1.0f, 0.9f, 1.0f);
    body->mesh.openTop = true;
  }
  auto* island = MakeMesh("Island", Kind::RoundedBox, Vec3(-9.0f, -0.6f, 12.0f),
                          Color{0.49f, 0.76f, 0.35f, 1.0f}, true);
  island->mesh.size = Vec3(6.0f, 1.2f, 16.0f);
  island->mesh.cornerRadius = 0.4f;
  const struct {
    const char* name;
    Vec3 position;
    Vec3 target;
  } views[] = {
      {"as the game looks", {0.0f, 19.0f, -15.0f}, {0.0f, 0.0f, 8.0f}},
      {"low, under the tiles' edges", {-3.0f, 1.5f, -14.0f}, {0.0f, -1.5f, 10.0f}},
      {"from the side, steeply", {16.0f, 12.0f, 6.0f}, {0.0f, -1.0f, 8.0f}},
  };
  engine::render::Camera* camera = MakeCamera(views[0].position, views[0].target);
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    camera->GetTransform().SetPosition(v.position);
    camera->GetTransform().SetRotation(
        engine::math::LookRotation(v.target - v.position, engine::math::Up));
    render_->SetHiddenPlaneCut(false);
    // Both pictures are held by value, since they are compared only after the second frame is
    // drawn.
    const engine::render::Screenshot whole = RenderFrame();
    const int wholeInstances = render_->LastFrameStats().meshInstances;
    render_->SetHiddenPlaneCut(true);
    const engine::render::Screenshot cut = RenderFrame();
    int differing = 0;
    int largest = 0;
    Compare(whole, cut, differing, largest);
    // The pieces shade as the whole plane does, to the rounding of their corners.
    EXPECT_LE(largest, 2) << differing << " pixels differ";
    // At most one pixel in 200 may differ, even by a single level.
    EXPECT_LE(differing, whole.width * whole.height / 200);
    // This compares pointers, which works because v refers to the array's own elements. The other
    // views check the pictures only.
    if (v.name == views[0].name) {
      // It was cut: the plane went in as pieces.
      EXPECT_GT(render_->LastFrameStats().meshInstances, wholeInstances);
      // The first tile ends at x -3 and the island at x -6, so open water lies between. Blue
      // against red tells them apart: 0.85 to 0.3 for the water, 0.42 to 0.56 for the cap.
      render_test::Rgba beside(PixelOf(*camera, Vec3(-4.5f, -2.5f, 2.0f)));
      EXPECT_GT(beside.b, beside.r + 30) << "the water beside the tile";
    }
  }
}

}  // namespace
