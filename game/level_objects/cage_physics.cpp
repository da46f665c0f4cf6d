/*
 * Sways a stack of cages by letting each one chase the box below it with a limited sideways rate.
 * Start passes the cage to the collector, which sets the box below, lists the cage and calls back
 * StartSimulation; until then FixedUpdate does nothing. Each step then eases the two rates by the
 * car's acceleration before using them to move the cage.
 */
#include "game/level_objects/cage_physics.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "game/driving/car_mover.h"
#include "game/level_objects/cage_collector.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

}  // namespace

float CagePhysics::BaseRateFor(int index) {
  if (index == 0) return 100000.0f;
  // Falls by 2 per place and reaches 0 at index 35; from there the clamp in FixedUpdate leaves the
  // cage with no sideways pull.
  return static_cast<float>(70 - 2 * index);
}

// A harder acceleration gives a lower rate, so that the upper cages lag further behind while the
// car speeds up or swerves; once it drives steadily again the rates creep back to their bases.
float CagePhysics::EasedRate(float current, float base, float acceleration, float dt) {
  const float magnitude = std::fabs(acceleration);
  if (magnitude < 1.0f) return current + (base - current) * Clamp01(dt);
  // The magnitude is at least 1 here, so the division is sound. With base 68, acceleration 2 and
  // dt 0.02 the target is 8.5 and one step takes 68 to 56.1.
  const float target = base / (4.0f * magnitude);
  return current + (target - current) * Clamp01(10.0f * dt);
}

void CagePhysics::Start() {
  auto* collector = engine::FindObjectOfType<CageCollector>();
  if (collector == nullptr) {
    engine::Log::Error("[level_objects] CagePhysics: no CageCollector in the loaded scenes for '" +
                       GetSceneObject().Path() + "'; the cage stays where it is");
    return;
  }
  collector->AddCage(GetSceneObject());
}

void CagePhysics::StartSimulation() {
  _height = GetTransform().LocalScale().y;
  const auto& cages = CageCollector::Cages();
  // AddCage lists the cage before calling this, so the search normally replaces this fallback.
  int index = static_cast<int>(cages.size());
  for (size_t i = 0; i < cages.size(); ++i) {
    if (cages[i].Get() == &GetSceneObject()) {
      index = static_cast<int>(i);
      break;
    }
  }
  const float rate = BaseRateFor(index);
  _xLerpBase = rate;
  _currentXlerp = rate;
  _zLerpBase = rate;
  _currentZlerp = rate;
  _simulating = true;
}

void CagePhysics::FixedUpdate() {
  if (!_simulating) return;
  engine::Transform* below = _previousBox.Get();
  // The box below is gone (a destroyed cage): the cage stays where it was last put.
  if (below == nullptr) return;

  const float dt = engine::Time::DeltaTime();
  _currentXlerp = EasedRate(_currentXlerp, _xLerpBase, CarMover::XAcceleration(), dt);
  _currentZlerp = EasedRate(_currentZlerp, _zLerpBase, CarMover::ZAcceleration(), dt);

  engine::Transform& self = GetTransform();
  const engine::Vec3 b = below->Position();
  const engine::Vec3 p = self.Position();
  // Lag shows only while rate * dt is below 1: at dt 0.02 a rate of 68 clamps to 1 and snaps,
  // while 8.5 closes 17% of the gap.
  const float x = p.x + (b.x - p.x) * Clamp01(_currentXlerp * dt);
  const float y = b.y + _height;
  const float z = p.z + (b.z - p.z) * Clamp01(_currentZlerp * dt);
  _targetMoveTo = engine::Vec3(x, y, z);
  self.SetPosition(_targetMoveTo);
  // The factor clamps to 1 for steps above about 1 ms, so the rotation is then copied whole.
  self.SetRotation(engine::math::Slerp(self.Rotation(), below->Rotation(), Clamp01(999.0f * dt)));
}

void CagePhysics::DeclareFields(engine::data::FieldBuilder<CagePhysics>& f) {
  f.Field("_height", &CagePhysics::_height)
      .Field("_xLerpBase", &CagePhysics::_xLerpBase)
      .Field("_zLerpBase", &CagePhysics::_zLerpBase);
}

}  // namespace game
