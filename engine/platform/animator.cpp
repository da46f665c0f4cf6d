/*
 * Plays keyframed states on a scene object's transform, one current state per layer. Play and
 * SetInteger choose the state, Update advances each layer's clock, and Apply samples the curves at
 * that clock and writes the local position, rotation and scale. Layers hold the authored data
 * while _runs holds the matching progress by index, so EnsureRuns comes before any indexing by
 * layer. Awake sorts the keys, which Sample relies on.
 */
#include "engine/platform/animator.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"

#include <algorithm>
#include <cmath>

namespace engine {

Vec3 AnimationCurve::Sample(float time) const {
  // Times outside the keys hold the nearest end value. Between them the value is linear: with 0 at
  // time 1 and 10 at time 3, time 1.5 gives t 0.25 and the value 2.5.
  if (keys.empty()) return Vec3(0.0f);
  if (time <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    const AnimationKey& a = keys[i - 1];
    const AnimationKey& b = keys[i];
    // Time is already past a here, since the earlier tests failed. Two keys at the same time
    // therefore make a jump: the first applies at that instant, the second just after it.
    if (time <= b.time) {
      float span = b.time - a.time;
      float t = span > 0.0f ? (time - a.time) / span : 1.0f;
      return math::Lerp(a.value, b.value, t);
    }
  }
  return keys.back().value;
}

// The latest key time of all curves, measured from 0 and not from the first key; 0 when there are
// no keys.
float AnimatorState::Length() const {
  float length = 0.0f;
  for (const AnimationCurve& curve : curves) {
    for (const AnimationKey& key : curve.keys) length = std::max(length, key.time);
  }
  return length;
}

void Animator::EnsureRuns() {
  // Resizing keeps the progress of the layers that remain and gives added ones a fresh run.
  if (_runs.size() != layers.size()) _runs.resize(layers.size());
}

void Animator::Awake() {
  EnsureRuns();
  for (AnimatorLayer& layer : layers) {
    for (AnimatorState& state : layer.states) {
      for (AnimationCurve& curve : state.curves) {
        // The sort is stable so that keys sharing a time keep their authored order, which decides
        // the direction of a jump.
        std::stable_sort(
            curve.keys.begin(), curve.keys.end(),
            [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
      }
    }
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    const AnimatorLayer& layer = layers[i];
    // A layer that is already playing, for instance through a Play before Awake, keeps its state.
    if (layer.defaultState.empty() || _runs[i].state >= 0) continue;
    int state = FindState(static_cast<int>(i), layer.defaultState);
    if (state < 0) {
      Log::Error("[animation] '" + GetSceneObject().Path() + "' layer " + std::to_string(i) +
                 " has no default state '" + layer.defaultState + "'");
      continue;
    }
    Enter(static_cast<int>(i), state);
  }
  // Shows the starting pose at once instead of waiting for the first Update.
  Apply();
}

// The layer must be valid, as it is not checked here. The first of several states with the same
// name wins; -1 means none.
int Animator::FindState(int layer, const std::string& name) const {
  const auto& states = layers[static_cast<size_t>(layer)].states;
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Restarts the layer's clock but leaves the transform alone, so callers follow it with Apply. Both
// indices must already be checked.
void Animator::Enter(int layer, int state) {
  LayerRun& run = _runs[static_cast<size_t>(layer)];
  run.state = state;
  run.time = 0.0f;
  if (Trace::Enabled()) {
    Trace::Record(
        "animation",
        {{"object", GetSceneObject().Path()},
         {"layer", layer},
         {"state", layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)].name}});
  }
}

bool Animator::Play(const std::string& state, int layer) {
  EnsureRuns();
  if (layer < 0 || layer >= static_cast<int>(layers.size())) {
    Log::Error("[animation] '" + GetSceneObject().Path() + "' has no layer " +
               std::to_string(layer) + " (it has " + std::to_string(layers.size()) + ")");
    return false;
  }
  int index = FindState(layer, state);
  if (index < 0) {
    Log::Error("[animation] '" + GetSceneObject().Path() + "' has no state '" + state +
               "' on layer " + std::to_string(layer));
    return false;
  }
  // Asking for the state already playing succeeds without restarting it, so repeated calls do not
  // freeze it at its first frame.
  if (_runs[static_cast<size_t>(layer)].state == index) return true;
  Enter(layer, index);
  Apply();
  return true;
}

void Animator::SetInteger(const std::string& name, int value) {
  EnsureRuns();
  auto it = std::find_if(parameters.begin(), parameters.end(),
                         [&](const AnimatorParameter& p) { return p.name == name; });
  if (it == parameters.end()) {
    parameters.push_back({name, value});
  } else {
    it->value = value;
  }
  // Transitions are tested here and not in Update, also when the value did not change. Each layer
  // takes at most its first match, so moves do not chain: with idle to walk and walk to run both
  // on 1, setting 1 moves idle to walk, and setting 1 again moves on to run.
  for (size_t i = 0; i < layers.size(); ++i) {
    for (const AnimatorTransition& transition : layers[i].transitions) {
      if (transition.parameter != name || transition.equals != value) continue;
      std::string current = CurrentState(static_cast<int>(i));
      // An empty from matches whatever the layer is playing, even nothing.
      if (!transition.from.empty() && transition.from != current) continue;
      Play(transition.to, static_cast<int>(i));
      break;
    }
  }
}

int Animator::GetInteger(const std::string& name) const {
  for (const AnimatorParameter& parameter : parameters) {
    if (parameter.name == name) return parameter.value;
  }
  Log::Error("[animation] '" + GetSceneObject().Path() + "' has no parameter '" + name + "'");
  // An unknown parameter also reads 0, so the error line is what tells it from a stored 0.
  return 0;
}

std::string Animator::CurrentState(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(_runs.size())) return std::string();
  int state = _runs[static_cast<size_t>(layer)].state;
  if (state < 0) return std::string();
  return layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)].name;
}

// The clock as accumulated, neither wrapped nor clamped: a looping state of length 2 reads 5 after
// five seconds at speed 1.
float Animator::StateTime(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(_runs.size())) return 0.0f;
  return _runs[static_cast<size_t>(layer)].time;
}

void Animator::Update() {
  EnsureRuns();
  float delta = Time::DeltaTime();
  for (size_t i = 0; i < _runs.size(); ++i) {
    LayerRun& run = _runs[i];
    if (run.state < 0) continue;
    run.time += delta * layers[i].states[static_cast<size_t>(run.state)].speed;
  }
  Apply();
}

// Layers are not blended: they are written in order, so a later layer replaces an earlier one's
// value for the same property. Properties without a curve are not touched.
void Animator::Apply() {
  Transform& transform = GetTransform();
  for (size_t i = 0; i < _runs.size(); ++i) {
    const LayerRun& run = _runs[i];
    if (run.state < 0) continue;
    const AnimatorState& state = layers[i].states[static_cast<size_t>(run.state)];
    float length = state.Length();
    float time = run.time;
    // A state whose keys all sit at 0 has no length to wrap by, and fmod by 0 would give NaN.
    if (length <= 0.0f) {
      time = 0.0f;
    } else if (state.loop) {
      time = std::fmod(time, length);
      // fmod keeps the sign, so a negative speed needs this: at length 2, a time of -0.5 becomes
      // 1.5.
      if (time < 0.0f) time += length;
    } else {
      time = std::clamp(time, 0.0f, length);
    }
    for (const AnimationCurve& curve : state.curves) {
      // Sample gives zero for an empty curve, which would collapse the scale or move the object to
      // its parent's origin.
      if (curve.keys.empty()) continue;
      Vec3 value = curve.Sample(time);
      switch (curve.property) {
        case AnimatedProperty::Position:
          transform.SetLocalPosition(value);
          break;
        case AnimatedProperty::Rotation:
          // The angles are interpolated first and converted afterwards, so a turn follows the
          // numbers in the keys, not the shortest way round.
          transform.SetLocalRotation(math::Euler(value));
          break;
        case AnimatedProperty::Scale:
          transform.SetLocalScale(value);
          break;
      }
    }
  }
}

void AnimationKey::DeclareFields(data::FieldBuilder<AnimationKey>& f) {
  f.Field("time", &AnimationKey::time).Field("value", &AnimationKey::value);
}

void AnimationCurve::DeclareFields(data::FieldBuilder<AnimationCurve>& f) {
  f.Field("property", &AnimationCurve::property).Field("keys", &AnimationCurve::keys);
}

void AnimatorState::DeclareFields(data::FieldBuilder<AnimatorState>& f) {
  f.Field("name", &AnimatorState::name)
      .Field("loop", &AnimatorState::loop)
      .Field("speed", &AnimatorState::speed)
      .Field("curves", &AnimatorState::curves);
}

void AnimatorTransition::DeclareFields(data::FieldBuilder<AnimatorTransition>& f) {
  f.Field("from", &AnimatorTransition::from)
      .Field("to", &AnimatorTransition::to)
      .Field("parameter", &AnimatorTransition::parameter)
      .Field("equals", &AnimatorTransition::equals);
}

void AnimatorLayer::DeclareFields(data::FieldBuilder<AnimatorLayer>& f) {
  f.Field("name", &AnimatorLayer::name)
      .Field("defaultState", &AnimatorLayer::defaultState)
      .Field("states", &AnimatorLayer::states)
      .Field("transitions", &AnimatorLayer::transitions);
}

void AnimatorParameter::DeclareFields(data::FieldBuilder<AnimatorParameter>& f) {
  f.Field("name", &AnimatorParameter::name).Field("value", &AnimatorParameter::value);
}

// The runs are left out of the declared fields: they are progress, which Awake starts from each
// layer's defaultState.
void Animator::DeclareFields(data::FieldBuilder<Animator>& f) {
  f.Field("layers", &Animator::layers).Field("parameters", &Animator::parameters);
}

}  // namespace engine
