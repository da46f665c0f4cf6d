// A box without its top face, the body of a ground tile under its cap: through Mesa, the tile
// looks exactly as with a closed body, on screen and in the shadows it casts, while a box left
// open with nothing over it shows no top.

#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "engine/render/light.h"
#include "render_fixture.h"
#include "support/text_scenes.h"

namespace {

using engine::Color;
using engine::Vec3;
using engine::render::MeshRenderer;
using Kind = engine::render::Primitive::Kind;

class OpenTopBox : public render_test::RenderFixture {
 protected:
  static int Differing(const engine::render::Screenshot& a, const engine::render::Screenshot& b) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) count += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    }
    return count;
  }
};

TEST_F(OpenTopBox, AGroundTileLooksTheSameOverAnOpenBody) {
  auto* sun = engine_->CreateObject("Sun");
  sun->GetTransform().SetRotation(engine::math::Euler(50.0f, -30.0f, 0.0f));
  sun->AddComponent<engine::render::Light>()->shadowStrength = 0.8f;
  // Water under the tile, the tile's cap and body, and a block on the cap.
  MeshRenderer* water =
      MakeMesh("Water", Kind::Plane, Vec3(0.0f, -2.5f, 0.0f), Color{0.3f, 0.7f, 0.85f, 1.0f}, true);
  water->mesh.size = Vec3(100.0f, 1.0f, 100.0f);
  MeshRenderer* cap =
      MakeMesh("Cap", Kind::Box, Vec3(0.0f, -0.05f, 2.0f), Color{0.56f, 0.82f, 0.42f, 1.0f}, true);
  cap->mesh.size = Vec3(6.0f, 0.1f, 10.0f);
  MeshRenderer* body =
      MakeMesh("Body", Kind::Box, Vec3(0.0f, -0.55f, 2.0f), Color{0.63f, 0.44f, 0.29f, 1.0f}, true);
  body->mesh.size = Vec3(6.0f, 0.9f, 10.0f);
  MeshRenderer* block =
      MakeMesh("Block", Kind::Box, Vec3(0.5f, 0.5f, 1.0f), Color{0.9f, 0.9f, 0.2f, 1.0f}, true);
  block->mesh.size = Vec3(1.0f);
  // From behind and above, as the game looks: the tile's near side, its cap and the water by it.
  engine::render::Camera* camera = MakeCamera(Vec3(0.0f, 9.0f, -9.0f), Vec3(0.0f, 0.0f, 2.0f));
  body->mesh.openTop = false;
  const engine::render::Screenshot closed = RenderFrame();
  body->mesh.openTop = true;
  const engine::render::Screenshot open = RenderFrame();
  EXPECT_EQ(Differing(closed, open), 0);
  // The body is there all the same: its near side shows brown below the cap.
  render_test::Rgba side(PixelOf(*camera, Vec3(0.0f, -0.6f, -3.0f)));
  EXPECT_GT(side.r, side.b + 30) << render_test::Describe(
      PixelOf(*camera, Vec3(0.0f, -0.6f, -3.0f)));
  // The cap shows green over it, and the water blue beside the tile.
  render_test::Rgba top(PixelOf(*camera, Vec3(-2.0f, 0.0f, 5.0f)));
  EXPECT_GT(top.g, top.b + 30);
  render_test::Rgba beside(PixelOf(*camera, Vec3(-5.0f, -2.5f, 2.0f)));
  EXPECT_GT(beside.b, beside.r + 30);
}

TEST_F(OpenTopBox, AnOpenBoxWithNothingOverItShowsNoTop) {
  const Color background{0.0f, 0.0f, 0.0f, 1.0f};
  engine::render::Camera* camera = MakeCamera(Vec3(0.0f, 6.0f, 0.0f), Vec3(0.0f), background);
  MeshRenderer* box = MakeMesh("Box", Kind::Box, Vec3(0.0f), Color{1.0f, 0.5f, 0.0f, 1.0f});
  box->mesh.size = Vec3(2.0f);
  RenderFrame();
  EXPECT_TRUE(render_test::Near(PixelOf(*camera, Vec3(0.0f, 1.0f, 0.0f)), box->material.color));
  box->mesh.openTop = true;
  RenderFrame();
  // Looking in: the walls' and the bottom's inner sides face away, so nothing is drawn there.
  EXPECT_TRUE(render_test::Near(PixelOf(*camera, Vec3(0.0f, 1.0f, 0.0f)), background))
      << render_test::Describe(PixelOf(*camera, Vec3(0.0f, 1.0f, 0.0f)));
}

TEST_F(OpenTopBox, AFileSaysWhichBoxIsOpen) {
  testing_support::TextScenes scenes;
  scenes.texts["Test"] = R"({"objects": [
    {"name": "Body", "components": [{"type": "MeshRenderer",
      "mesh": {"kind": "Box", "size": [1, 0.9, 1], "openTop": true}}]},
    {"name": "Cap", "components": [{"type": "MeshRenderer",
      "mesh": {"kind": "Box", "size": [1, 0.1, 1]}}]}
  ]})";
  engine_->SetSceneSource(&scenes);
  engine::SceneManager::LoadScene("Test");
  engine_->Frame(1.0 / 60.0);
  ASSERT_TRUE(engine::SceneManager::GetSceneByName("Test").isLoaded);
  int open = 0;
  int closed = 0;
  for (MeshRenderer* r : engine_->FindObjectsOfType<MeshRenderer>()) {
    ++(r->mesh.openTop ? open : closed);
    EXPECT_EQ(r->mesh.openTop, r->GetSceneObject().Name() == "Body");
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(closed, 1);
  engine_.reset();
}

}  // namespace
