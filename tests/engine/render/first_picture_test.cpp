// The first picture of a start is one with its scenes in it: frames that end while a scene load
// waits for the next frame are not drawn until something has been shown.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "render_fixture.h"

namespace {

using engine::LoadSceneMode;
using engine::Scene;
using engine::SceneManager;
using Kind = engine::render::Primitive::Kind;

// Asks for a scene as soon as it is made, and again every frame when told to.
class AsksForScene : public engine::Component {
 public:
  std::string scene;
  bool everyFrame = false;
  void Awake() override { SceneManager::LoadScene(scene, LoadSceneMode::Additive); }
  void Update() override {
    if (everyFrame) SceneManager::LoadScene(scene, LoadSceneMode::Additive);
  }
};

class CodeScenes : public engine::SceneSource {
 public:
  bool HasScene(const std::string& name) const override { return builders.count(name) > 0; }
  std::optional<std::string> Build(const std::string& name, Scene& scene) override {
    builders.at(name)(scene);
    return std::nullopt;
  }
  std::map<std::string, std::function<void(Scene&)>> builders;
};

class FirstPicture : public render_test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    render_->SetPresent(true);
    // The main scene has the camera and asks for the level, which brings a cube.
    scenes_.builders["Main"] = [this](Scene& scene) {
      engine::SceneObject* camera = scene.CreateObject("Camera");
      camera->GetTransform().SetPosition({0.0f, 0.0f, -5.0f});
      camera->GetTransform().SetRotation(
          engine::math::LookRotation({0.0f, 0.0f, 1.0f}, engine::math::Up));
      camera->AddComponent<engine::render::Camera>();
      if (!mainAsksFor_.empty()) {
        auto* asks = scene.CreateObject("Loader")->AddComponent<AsksForScene>();
        asks->scene = mainAsksFor_;
        asks->everyFrame = mainAsksEveryFrame_;
      }
    };
    scenes_.builders["Level"] = [](Scene& scene) {
      engine::SceneObject* cube = scene.CreateObject("Cube");
      auto* mesh = cube->AddComponent<engine::render::MeshRenderer>();
      mesh->mesh.kind = Kind::Box;
      mesh->material.color = {1.0f, 0.0f, 0.0f, 1.0f};
    };
    scenes_.builders["Empty"] = [](Scene&) {};
    engine_->SetSceneSource(&scenes_);
  }

  void Start(const std::string& asksFor, bool everyFrame = false) {
    mainAsksFor_ = asksFor;
    mainAsksEveryFrame_ = everyFrame;
    SceneManager::LoadScene("Main", LoadSceneMode::Single);
  }

  /// Runs a frame and tells whether it was drawn and how many draw calls it made.
  std::pair<bool, int> Frame() {
    engine_->Frame(1.0 / 60.0);
    return {!render_->HeldLastFrame(), render_->DrawCallsLastFrame()};
  }

  CodeScenes scenes_;
  std::string mainAsksFor_;
  bool mainAsksEveryFrame_ = false;
};

TEST_F(FirstPicture, AStartThatLoadsItsLevelShowsTheLevelFirst) {
  Start("Level");
  auto [drawn, calls] = Frame();
  EXPECT_FALSE(drawn) << "the main scene alone, without its level, was drawn";
  EXPECT_EQ(calls, 0);
  std::tie(drawn, calls) = Frame();
  EXPECT_TRUE(SceneManager::GetSceneByName("Level").isLoaded);
  EXPECT_TRUE(drawn);
  EXPECT_GT(calls, 0) << "the level's cube was not drawn";
}

TEST_F(FirstPicture, AStartWithNothingToWaitForIsDrawnAtOnce) {
  Start("");
  EXPECT_TRUE(Frame().first);
}

TEST_F(FirstPicture, AFrameWhosePixelsAreAskedForIsDrawnAnyway) {
  Start("Level");
  render_->CaptureNextFrame();
  EXPECT_TRUE(Frame().first);
  EXPECT_GT(render_->LastCapture().width, 0);
}

TEST_F(FirstPicture, OnlyTheStartIsHeldNeverALaterLoad) {
  Start("");
  ASSERT_TRUE(Frame().first);
  // A load asked for after the first picture (a restart, the next level) draws on as before.
  SceneManager::LoadScene("Level", LoadSceneMode::Additive);
  auto [drawn, calls] = Frame();
  EXPECT_TRUE(drawn);
  EXPECT_GT(calls, 0);
}

TEST_F(FirstPicture, AGameThatAsksForLoadsEveryFrameIsShownAfterAFewFrames) {
  Start("Empty", true);
  int held = 0;
  while (held < 100 && !Frame().first) ++held;
  EXPECT_GE(held, 1);
  EXPECT_LE(held, 5);
  // Once shown, the frames are drawn though the loads go on.
  EXPECT_TRUE(Frame().first);
  EXPECT_TRUE(engine_->LoadsPending());
}

}  // namespace
