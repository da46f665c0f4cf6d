#pragma once

#include "engine/base/log.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/level_objects/cargo_holder.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace cargo_test {

using engine::Vec3;

/// A game monitor of the tests: counts wins and fails and notes the scaled time of the first win.
class RecordingMonitor : public engine::Component, public game::IGameMonitor {
 public:
  void Awake() override { game::Registered<game::IGameMonitor>::Set(this, *this); }
  bool IsGameEnded() const override { return _ended; }
  void SetIsGameEnded(bool ended) override { _ended = ended; }
  bool IsOnPause() const override { return false; }
  void SetIsOnPause(bool) override {}
  bool IsGameWinned() const override { return wins > 0; }
  void Win() override {
    if (wins++ == 0) winTime = engine::Time::TimeSinceStart();
    _ended = true;
  }
  void Fail() override { ++fails; }
  void Pause() override {}
  void UnPause() override {}
  void Reload() override { _ended = false; }

  int wins = 0;
  int fails = 0;
  double winTime = -1.0;

 private:
  bool _ended = false;
};

/// An engine with real physics and tweens, the project's layers from assets/project.json, a
/// fixed step of 0.02 s and one physics step per frame.
class CargoFixture : public ::testing::Test {
 protected:
  CargoFixture() {
    engine::physics::Install(engine.Get());
    engine::tween::Install(engine.Get());
    const char* assets = std::getenv("CARGOROAD_ASSETS");
    assetsDir = assets != nullptr ? assets : "assets";
    auto project = engine::data::Project::LoadFile(assetsDir + "/project.json");
    if (project) engine::data::Project::SetCurrent(project.Value());
    boxLayer = engine::data::Project::Current().NameToLayer("Box");
  }
  ~CargoFixture() override { engine::data::Project::SetCurrent(engine::data::Project()); }

  void SetUp() override {
    ASSERT_GE(boxLayer, 0) << "the layer Box comes from assets/project.json";
  }

  /// Frames of exactly one physics step each.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Frame(0.02);
  }

  engine::SceneObject* Object(const std::string& name, const Vec3& position, int layer = 0) {
    engine::SceneObject* object = engine.CreateObject(name);
    object->GetTransform().SetPosition(position);
    object->SetLayer(layer);
    return object;
  }
  /// A static trigger box with a CargoHolder: the trunk's volume.
  game::CargoHolder* Trunk(const Vec3& position, const Vec3& size) {
    engine::SceneObject* object = Object("Trunk", position);
    auto* box = object->AddComponent<engine::BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(true);
    return object->AddComponent<game::CargoHolder>();
  }
  /// A body without gravity carrying a box collider, on the layer given.
  engine::Rigidbody* Item(const std::string& name, const Vec3& position, int layer,
                          float size = 0.4f) {
    engine::SceneObject* object = Object(name, position, layer);
    object->AddComponent<engine::BoxCollider>()->SetSize(Vec3(size));
    auto* body = object->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    return body;
  }
  /// Teleports a body and lets one step see it there.
  void Put(engine::Rigidbody* body, const Vec3& position) {
    body->GetTransform().SetPosition(position);
    body->SetVelocity(Vec3(0.0f));
    Step();
  }

  /// Names of the live entries of the trunk's list, in order. The list is shared by the whole
  /// program, so entries of earlier tests read as none and are left out.
  static std::vector<std::string> Live(const game::CargoHolder::CargoList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) {
      if (entry) names.push_back(entry->Name());
    }
    return names;
  }

  testing_support::EngineHarness engine;
  std::string assetsDir;
  int boxLayer = -1;
};

}  // namespace cargo_test
