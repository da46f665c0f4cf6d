#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

#include <string>
#include <vector>

namespace engine {

/// One key of a curve: at time seconds into the state, the property has value (a position, Euler
/// degrees or a scale, all local).
struct AnimationKey {
  float time = 0.0f;
  Vec3 value{0.0f};
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimationKey>& f);
};

/// Which part of the local pose a curve drives.
enum class AnimatedProperty { Position, Rotation, Scale };

/// Keys of one property, interpolated in straight lines between them.
struct AnimationCurve {
  AnimatedProperty property = AnimatedProperty::Position;
  std::vector<AnimationKey> keys;
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimationCurve>& f);
  /// The value at time (clamped to the first and last key); none of the keys: zero.
  Vec3 Sample(float time) const;
};

/// A named state: a small clip of curves that plays once (and holds its last pose) or loops.
struct AnimatorState {
  std::string name;
  bool loop = true;
  float speed = 1.0f;
  std::vector<AnimationCurve> curves;
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimatorState>& f);
  /// The time of the last key of any curve.
  float Length() const;
};

/// Moves a layer to state `to` when integer parameter `parameter` is set to `equals`, from state
/// `from` (empty: from any state).
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::string parameter;
  int equals = 0;
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimatorTransition>& f);
};

/// A layer plays one state at a time; later layers win where they drive the same property.
struct AnimatorLayer {
  std::string name;
  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimatorLayer>& f);
};

/// An integer parameter with its starting value.
struct AnimatorParameter {
  std::string name;
  int value = 0;
  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<AnimatorParameter>& f);
};

/// Plays named states on layers over its object's local pose, with integer parameters that can
/// switch states through transitions. Every change of state goes to the trace (kind "animation",
/// with the object's path, the layer and the state).
class Animator : public Component {
 public:
  /// Layers in the order they apply; layer 0 first.
  std::vector<AnimatorLayer> layers;
  /// Integer parameters and their starting values.
  std::vector<AnimatorParameter> parameters;

  /// Scene file fields.
  static void DeclareFields(data::FieldBuilder<Animator>& f);

  /// Enters each layer's default state.
  void Awake() override;
  /// Advances the states by the frame's time and poses the object.
  void Update() override;

  /// Switches layer to the named state from its start and poses the object at once. Playing the
  /// state that already plays changes nothing. An unknown state or layer: an error line, false.
  bool Play(const std::string& state, int layer = 0);
  /// Sets an integer parameter (creating it if new) and follows the transitions it triggers.
  void SetInteger(const std::string& name, int value);
  /// The value of an integer parameter, or 0 with an error line for an unknown one.
  int GetInteger(const std::string& name) const;
  /// The name of the state layer plays, or empty.
  std::string CurrentState(int layer = 0) const;
  /// Seconds layer has spent in its state (scaled by the state's speed).
  float StateTime(int layer = 0) const;

 private:
  struct LayerRun {
    int state = -1;
    float time = 0.0f;
  };
  int FindState(int layer, const std::string& name) const;
  void Enter(int layer, int state);
  void Apply();
  void EnsureRuns();
  std::vector<LayerRun> _runs;
};

namespace data {
/// File names of the animated properties.
template <>
struct EnumNames<AnimatedProperty> {
  static constexpr bool defined = true;
  static const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {"position", "rotation", "scale"};
    return names;
  }
};
}  // namespace data

}  // namespace engine
