#pragma once

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/component_registry.h"
#include "engine/data/project.h"
#include "engine/data/scene_files.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/polyline_renderer.h"
#include "engine/render/render_components.h"
#include "engine/tween/tween.h"
#include "game/driving/brush_roller_rotator.h"
#include "game/driving/camera_controller.h"
#include "game/driving/car_collision.h"
#include "game/driving/car_ground_outside_controller.h"
#include "game/driving/car_mover.h"
#include "game/driving/driving_components.h"
#include "game/driving/finish_api.h"
#include "game/driving/road_creator_ground_outside_controller.h"
#include "game/driving/road_creator_mover.h"
#include "game/driving/road_path_creator.h"
#include "game/flow/api/game_monitor_api.h"
#include "support/engine_harness.h"
#include "support/text_scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace driving_test {

using testing_support::TextScenes;

using engine::Vec3;

/// A game monitor of the tests: counts fails and wins, and notes the scaled time of the first
/// fail. Fail ends the game once, as the real monitor does.
class RecordingMonitor : public engine::Component, public game::IGameMonitor {
 public:
  void Awake() override { game::Registered<game::IGameMonitor>::Set(this, *this); }
  bool IsGameEnded() const override { return _ended; }
  void SetIsGameEnded(bool ended) override { _ended = ended; }
  bool IsOnPause() const override { return false; }
  void SetIsOnPause(bool) override {}
  bool IsGameWinned() const override { return wins > 0; }
  void Win() override {
    ++wins;
    _ended = true;
  }
  void Fail() override {
    ++failCalls;
    if (_ended) return;
    _ended = true;
    ++fails;
    failTime = engine::Time::TimeSinceStart();
  }
  void Pause() override {}
  void UnPause() override {}
  void Reload() override { _ended = false; }

  int wins = 0;
  int fails = 0;
  int failCalls = 0;
  double failTime = -1.0;

 private:
  bool _ended = false;
};

/// A finish of the tests: notes each tube call with the trunk and the time.
class RecordingFinish : public game::IFinish {
 public:
  void CallFinishTube(engine::Transform& trunk) override {
    ++calls;
    lastTrunk = &trunk;
    callTime = engine::Time::TimeSinceStart();
  }
  int calls = 0;
  engine::Transform* lastTrunk = nullptr;
  double callTime = -1.0;
};

/// Options of the standard level.
struct LevelOptions {
  /// The machine's cruise.
  float cruise = 5.0f;
  /// Half of the ground's length along z (it starts 20 units behind the machine).
  float groundLength = 200.0f;
  /// Adds an obstacle this far ahead of the car (0: none).
  float obstacleAhead = 0.0f;
  /// Whether the level has a game monitor.
  bool monitor = true;
  /// The laying point in the machine's space.
  std::string layPoint = "[0, -0.68, -0.8]";
  /// The machine's heading in degrees.
  float heading = 0.0f;
  /// Height of the ground's top surface.
  float groundTop = 0.0f;
};

/// The standard level: a ground slab on "Ground", the machine at (0, 1, 0) with its laying
/// point, roller, road lines and ground check, the car 3 units behind on the road's start piece,
/// and a camera behind and above the machine.
inline std::string Level(const LevelOptions& o = {}) {
  std::string text = R"({"objects": [)";
  if (o.monitor) {
    text += R"({"name": "Monitor", "components": [{"type": "RecordingMonitor"}]},)";
  }
  text += R"(
    {"name": "Ground", "layer": "Ground", "position": [0, )" +
          std::to_string(o.groundTop - 0.5f) + ", " + std::to_string(o.groundLength - 20.0f) +
          R"(],
     "components": [{"type": "BoxCollider", "size": [100, 1, )" +
          std::to_string(2.0f * o.groundLength) + R"(]}]},
    {"name": "Line", "id": "line", "components": [{"type": "PolylineRenderer"}]},
    {"name": "StartLine", "id": "startLine", "components": [{"type": "PolylineRenderer"}]},
    {"name": "Machine", "id": "machine", "layer": "Machine", "position": [0, 1, 0],
     "rotation": [0, )" +
          std::to_string(o.heading) + R"(, 0],
     "components": [
       {"type": "Rigidbody", "useGravity": false,
        "constraints": ["FreezeRotation", "FreezePositionY"]},
       {"type": "BoxCollider", "enabled": false, "size": [1, 1, 1]},
       {"type": "RoadPathCreator", "_lineRenderer": "line", "_startLineRenderer": "startLine",
        "_rendererTransform": {"ref": "machine", "child": "LayPoint"}},
       {"type": "RoadCreatorMover", "_forwardSpeedHelper": )" +
          std::to_string(o.cruise) + R"(,
        "_carMover": {"ref": "car", "component": "CarMover"},
        "_rollerRotator": {"ref": "machine", "child": "Roller"}},
       {"type": "RoadCreatorGroundOutsideController"}],
     "children": [
       {"name": "LayPoint", "position": )" +
          o.layPoint + R"(},
       {"name": "Roller", "position": [0, -0.5, 0.5],
        "components": [{"type": "BrushRollerRotator", "_roadCreatorMover": "machine"}]}]},
    {"name": "Car", "id": "car", "layer": "Car", "position": [0, 0.5, -3],
     "components": [
       {"type": "Rigidbody", "useGravity": false, "constraints": ["FreezeRotationX", "FreezeRotationZ"]},
       {"type": "BoxCollider", "size": [0.8, 0.4, 1.4]},
       {"type": "CarMover", "_roadCreator": "machine"},
       {"type": "CarCollision", "_roadMover": "machine", "_carMover": "car",
        "_carTrunk": {"ref": "car", "child": "Trunk"}},
       {"type": "CarGroundOutsideController"}],
     "children": [{"name": "Trunk", "position": [0, 0.4, 0.3]}]},
    {"name": "CarRoot", "components": [{"type": "CarRootRotator", "_car": "car"}]},
    {"name": "EndView", "id": "endView", "position": [5, 6, 20]},
    {"name": "Camera", "id": "camera", "position": [0, 8, -8],
     "components": [{"type": "CameraController", "_playerTransfotm": "machine",
                     "_endCameraTransform": "endView"}]})";
  if (o.obstacleAhead > 0.0f) {
    text += R"(,
    {"name": "Rock", "position": [0, 0.5, )" +
            std::to_string(-3.0f + o.obstacleAhead) + R"(],
     "components": [{"type": "BoxCollider", "size": [4, 1, 0.5]}, {"type": "Obstacle"}]})";
  }
  text += "]}";
  return text;
}

/// An engine with real physics and tweens, the project's layers from assets/project.json, a
/// fixed step of 0.02 s, a screen of 540 x 960 and the driving components.
class DrivingFixture : public ::testing::Test {
 protected:
  DrivingFixture() {
    engine::physics::Install(engine.Get());
    engine::tween::Install(engine.Get());
    engine::physics::RegisterPhysicsComponents();
    engine::render::RegisterRenderComponents();
    game::RegisterDrivingComponents();
    engine::data::RegisterComponent<RecordingMonitor>("RecordingMonitor");
    const char* assets = std::getenv("CARGOROAD_ASSETS");
    const std::string dir = assets != nullptr ? assets : "assets";
    auto project = engine::data::Project::LoadFile(dir + "/project.json");
    if (project) engine::data::Project::SetCurrent(project.Value());
    engine::Time::SetFixedDeltaTime(0.02f);
    engine::Screen::SetSize(540, 960);
    engine.SetSceneSource(&scenes);
  }
  ~DrivingFixture() override {
    engine::Input::Feed({engine::InputEvent::Type::PointerUp, engine::Vec2(0.0f)});
    engine::data::Project::SetCurrent(engine::data::Project());
  }

  /// Loads a level from text; the load completes in a first frame of 0.02 s.
  void Load(const std::string& text) {
    scenes.texts["Level"] = text;
    ASSERT_TRUE(engine::SceneManager::LoadScene("Level"));
    Step();
    machineObject = engine.Find("Machine");
    carObject = engine.Find("Car");
    ASSERT_NE(machineObject, nullptr);
    ASSERT_NE(carObject, nullptr);
  }
  /// Frames of dt seconds each.
  void Step(int frames = 1, double dt = 0.02) {
    for (int i = 0; i < frames; ++i) engine.Frame(dt);
  }
  /// Frames of 0.02 s until the scaled time has passed seconds.
  void RunFor(double seconds) { Step(static_cast<int>(seconds / 0.02 + 0.5)); }

  game::RoadCreatorMover& Machine() {
    return *machineObject->GetComponent<game::RoadCreatorMover>();
  }
  game::RoadPathCreator& Road() { return *machineObject->GetComponent<game::RoadPathCreator>(); }
  game::CarMover& Car() { return *carObject->GetComponent<game::CarMover>(); }
  engine::Rigidbody& CarBody() { return *carObject->GetComponent<engine::Rigidbody>(); }
  engine::Rigidbody& MachineBody() { return *machineObject->GetComponent<engine::Rigidbody>(); }
  RecordingMonitor* Monitor() {
    engine::SceneObject* object = engine.Find("Monitor");
    return object != nullptr ? object->GetComponent<RecordingMonitor>() : nullptr;
  }
  engine::render::PolylineRenderer& Line(const std::string& name) {
    return *engine.Find(name)->GetComponent<engine::render::PolylineRenderer>();
  }

  /// Feeds a pointer event at x pixels (origin bottom-left).
  static void Pointer(engine::InputEvent::Type type, float x) {
    engine::Input::Feed({type, engine::Vec2(x, 480.0f)});
  }

  testing_support::EngineHarness engine;
  TextScenes scenes;
  engine::SceneObject* machineObject = nullptr;
  engine::SceneObject* carObject = nullptr;
};

}  // namespace driving_test
