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
    engine::render::RegisterRenderComponents();
  }
  // A camera with the fix, built from scene text so the fields come as scenes give them.
  engine::render::Camera* CameraAt(int width, int height, const std::string& fields = "") {
    engine::Screen::SetSize(width, height);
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
    if (height < 1080) {
      EXPECT_GT(fov, 50.0f);
    }
    previous = fov;
  }
}

TEST_F(DisplaySetupTest, TheFieldOfViewIsSetOnceAndKeptWhenTheScreenTurns) {
  engine::render::Camera* camera = CameraAt(1080, 1920);
  ASSERT_NE(camera, nullptr);
  const float fov = camera->fieldOfView;
  engine::Screen::SetSize(1920, 1080);
  RunFor(0.2);
  EXPECT_EQ(camera->fieldOfView, fov);
}

TEST_F(DisplaySetupTest, WithoutACameraTheFixSaysWhere) {
  engine::LogCapture log;
  WriteScene("NoCam", R"({"objects": [{"name": "Rig", "children": [
    {"name": "Eye", "components": [{"type": "ResolutionFix"}]}]}]})");
  Load("NoCam");
  ASSERT_EQ(log.ErrorCount(), 1);
  EXPECT_NE(log.Texts(engine::Log::Level::Error)[0].find("Rig/Eye"), std::string::npos);
}

TEST_F(DisplaySetupTest, TargetFrameRateIs60WhenCreated) {
  engine::Time::SetTargetFrameRate(24);
  engine::SceneObject* object = engine->CreateObject("Rate");
  object->AddComponent<game::SetTargetFrameRate>();
  EXPECT_EQ(engine::Time::TargetFrameRate(), 60);
  RunFor(0.1);
  EXPECT_EQ(engine::Time::TargetFrameRate(), 60);
}

}  // namespace
