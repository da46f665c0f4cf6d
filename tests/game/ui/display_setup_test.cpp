/*
 * Checks the camera's field of view against the shape of the screen, and the frame rate that a
 * component sets. The tests set a screen size, load a small scene with a Camera and a
 * ResolutionFix, and read the camera after the first frame. Some compare the result with a
 * ResolutionFix that stands outside a scene. Screen size and target frame rate are static engine
 * state, so a test sets what it depends on first.
 */
#include "engine/base/log.h"
#include "engine/core/time.h"
#include "engine/data/scene_files.h"
#include "engine/render/camera.h"
#include "engine/render/render_components.h"
#include "game/ui/resolution_fix.h"
#include "game/ui/set_target_frame_rate.h"
#include "game_ui_fixture.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui_game_testing::GameUITest;

class DisplaySetupTest : public GameUITest {
 protected:
  void SetUp() override {
    GameUITest::SetUp();
    // The base fixture registers the interface's types; the render types must be known too before
    // a scene names Camera.
    engine::render::RegisterRenderComponents();
  }
  // A camera with the fix, built from scene text so the fields come as scenes give them.
  engine::render::Camera* CameraAt(int width, int height, const std::string& fields = "") {
    engine::Screen::SetSize(width, height);
    // The extra fields are spliced in straight after the component's type, so a non-empty text has
    // to begin with a comma. Left empty, the component keeps its own defaults.
    WriteScene("Cam", R"({"objects": [{"name": "Camera", "components": [
      {"type": "Camera", "fieldOfView": 60}, {"type": "ResolutionFix")" +
                          fields + R"(}]}]})");
    Load("Cam");
    engine::SceneObject* object = engine->Find("Camera");
    return object ? object->GetComponent<engine::render::Camera>() : nullptr;
  }
};

TEST_F(DisplaySetupTest, FieldOfViewFollowsTheScreenRatio) {
  struct Case {
    int width;
    int height;
    float fov;
  };
  // The field of view goes by height over width: 1024/768 = 1.33 gives 50, 1920/1080 = 1.78 gives
  // 43, and a landscape 1080/1920 = 0.56 gives 62.2.
  const std::vector<Case> cases = {{768, 1024, 50.0f},
                                   {1080, 1920, 43.0f},
                                   {1080, 2340, 36.8f},
                                   {1080, 2400, 35.9f},
                                   {1920, 1080, 62.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    engine::render::Camera* camera = CameraAt(c.width, c.height);
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->fieldOfView, c.fov, 0.05f);
  }
}

// The two set points fix a line: from ratio 1.5 to 2.0 the angle drops from 55 to 40, which is 30
// per unit of ratio. A height of 2500 on a width of 1000 is ratio 2.5, so 40 - 0.5 * 30 = 25, with
// no clamping at the ends.
TEST_F(DisplaySetupTest, TheSetPointsGiveTheirOwnFieldOfViewAndTallerMeansNarrower) {
  const std::string fields =
      R"(, "_defaultRatio1": 2.0, "_defaultRatio2": 1.5, "_defaultfocalL1": 40,
         "_defaultfocalL2": 55)";
  struct Case {
    int height;
    float fov;
  };
  // At the set points, and beyond them along the same line.
  for (const Case& c : {Case{2000, 40.0f}, Case{1500, 55.0f}, Case{2500, 25.0f}}) {
    SCOPED_TRACE(c.height);
    engine::render::Camera* camera = CameraAt(1000, c.height, fields);
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->fieldOfView, c.fov, 1e-3f);
  }

  game::ResolutionFix fix;
  float previous = 1000.0f;
  for (int height = 500; height <= 3000; height += 250) {
    SCOPED_TRACE(height);
    const float fov = fix.FieldOfViewFor(1080, height);
    EXPECT_LT(fov, previous);
    // Heights 500, 750 and 1000 are wider than tall, so they must lie above the 50 that a 768x1024
    // screen gets.
    if (height < 1080) {
      EXPECT_GT(fov, 50.0f);
    }
    previous = fov;
  }
}

TEST_F(DisplaySetupTest, AScreenThatChangesShapeMidLevelIsFramedAsAFreshStartAtThatShape) {
  struct Case {
    int width;
    int height;
  };
  // A phone turned both ways, a desktop window dragged wider, a tablet's shape.
  const std::vector<Case> shapes = {{1920, 1080}, {1080, 2340}, {1400, 1000}, {768, 1024}};
  engine::render::Camera* camera = CameraAt(1080, 1920);
  ASSERT_NE(camera, nullptr);
  RunFor(0.1);
  for (const Case& c : shapes) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    engine::Screen::SetSize(c.width, c.height);
    RunFor(0.1);
    const float turned = camera->fieldOfView;
    const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
    // Angle and projection are kept by value because CameraAt below loads the scene again, after
    // which the old camera pointer must not be used.
    const engine::Mat4 turnedProjection = camera->ProjectionMatrix(aspect);
    // A camera that started at that shape frames it the same.
    engine::render::Camera* other = CameraAt(c.width, c.height);
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(turned, other->fieldOfView);
    EXPECT_EQ(turnedProjection, other->ProjectionMatrix(aspect));
    game::ResolutionFix fix;
    EXPECT_FLOAT_EQ(turned, fix.FieldOfViewFor(c.width, c.height));
    camera = other;
    RunFor(0.1);
  }
}

TEST_F(DisplaySetupTest, AFieldOfViewSetByTheGameIsKeptWhenTheScreenTurns) {
  engine::render::Camera* camera = CameraAt(1080, 1920);
  ASSERT_NE(camera, nullptr);
  RunFor(0.1);
  // The end of a level widens the view for its last shot.
  camera->fieldOfView = 90.0f;
  engine::Screen::SetSize(1920, 1080);
  RunFor(0.1);
  // Compared exactly: the fix has to leave a foreign value alone, not merely come close to it.
  EXPECT_EQ(camera->fieldOfView, 90.0f);
  engine::Screen::SetSize(1080, 2340);
  RunFor(0.1);
  EXPECT_EQ(camera->fieldOfView, 90.0f);
}

TEST_F(DisplaySetupTest, WithoutACameraTheFixSaysWhere) {
  engine::LogCapture log;
  WriteScene("NoCam", R"({"objects": [{"name": "Rig", "children": [
    {"name": "Eye", "components": [{"type": "ResolutionFix"}]}]}]})");
  Load("NoCam");
  // A fatal check, since the next line reads the first error.
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("Rig/Eye"), std::string::npos);
}

TEST_F(DisplaySetupTest, TargetFrameRateIs60WhenCreated) {
  // Starts from another rate, so that the 60 can come only from the component.
  engine::Time::SetTargetFrameRate(24);
  engine::SceneObject* object = engine->CreateObject("Rate");
  object->AddComponent<game::SetTargetFrameRate>();
  EXPECT_EQ(engine::Time::TargetFrameRate(), 60);
  RunFor(0.1);
  EXPECT_EQ(engine::Time::TargetFrameRate(), 60);
}

}  // namespace
