#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace game {

/// One cage of a swaying stack. Before its first frame it hands itself to the CageCollector of
/// the loaded scenes; from then on, each physics step it sits one cage height above the box below
/// it, copies that box's rotation and follows it sideways at a rate that falls with its place in
/// the stack. The transform is set directly, not through physics forces.
class CagePhysics : public engine::Component {
 public:
  /// Scene-file fields: _height, _xLerpBase, _zLerpBase (the last two are replaced when the
  /// simulation starts).
  static void DeclareFields(engine::data::FieldBuilder<CagePhysics>& f);

  /// The base follow rate of the cage at index in the stack: 100000 for the bottom cage, else
  /// 70 - 2 * index (computed in integers).
  static float BaseRateFor(int index);
  /// One physics step of easing a follow rate in use toward its target for the car's
  /// acceleration on that axis: while |acceleration| < 1 the target is base, eased with
  /// t = dt; from 1 up it is base / (4 * |acceleration|), eased with t = 10 * dt (t clamped).
  static float EasedRate(float current, float base, float acceleration, float dt);

  /// The box this cage rests on and follows (the previous cage, or the collector's base point).
  engine::Transform* PreviousBox() const { return _previousBox.Get(); }
  /// Sets the box below.
  void SetPreviousBox(engine::Transform* box) { _previousBox = box; }

  /// Takes the height from the local scale, the rates from the place in the stack, and switches
  /// the simulation on. A cage missing from the stack list gets the rates of the next free place.
  void StartSimulation();

  /// True once StartSimulation has run.
  bool IsSimulating() const { return _simulating; }
  /// The cage's own height (local scale y once simulating).
  float Height() const { return _height; }
  /// The position computed by the last physics step.
  const engine::Vec3& TargetMoveTo() const { return _targetMoveTo; }
  /// The base follow rate on x, in 1/second.
  float XLerpBase() const { return _xLerpBase; }
  /// The base follow rate on z, in 1/second.
  float ZLerpBase() const { return _zLerpBase; }
  /// The follow rate in use on x, in 1/second.
  float CurrentXlerp() const { return _currentXlerp; }
  /// The follow rate in use on z, in 1/second.
  float CurrentZlerp() const { return _currentZlerp; }

  /// Hands the cage to the collector of the loaded scenes (an error line when there is none).
  void Start() override;
  /// Eases the rates toward the car's accelerations, then moves and turns the cage.
  void FixedUpdate() override;

  float _height = 1.0f;
  float _xLerpBase = 0.0f;
  float _zLerpBase = 0.0f;

 private:
  engine::Ref<engine::Transform> _previousBox;
  bool _simulating = false;
  engine::Vec3 _targetMoveTo{0.0f, 0.0f, 0.0f};
  float _currentXlerp = 0.0f;
  float _currentZlerp = 0.0f;
};

}  // namespace game
