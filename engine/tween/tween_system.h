#pragma once

#include "engine/core/component.h"
#include "engine/core/engine_system.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween_handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace engine {

/// One tween: its timing and the functions that take the start value and write the value.
struct TweenState {
  /// The component the tween belongs to; when it is destroyed the tween is killed quietly.
  Ref<Component> target;
  /// Whether the tween has a target at all (a float tween may have none).
  bool hasTarget = false;
  /// Seconds of one cycle.
  float duration = 0.0f;
  /// Seconds to wait before the first cycle.
  float delay = 0.0f;
  /// Shape of the progress.
  Ease ease = Ease::OutQuad;
  /// Number of cycles, -1 without end.
  int loops = 1;
  /// How a new cycle starts.
  LoopType loopType = LoopType::Restart;
  /// Runs on unscaled time.
  bool independentOfTimeScale = false;
  /// Rounds written values to whole units.
  bool snapping = false;
  /// Called once after the last cycle.
  std::function<void()> onComplete;
  /// Takes the start value when the tween begins (after its delay).
  std::function<void(TweenState&)> begin;
  /// Writes the value for an eased progress (0 start, 1 end; may overshoot).
  std::function<void(const TweenState&, float eased)> apply;

  /// Running state: time waited, time into the cycle, cycles done, flags.
  float waited = 0.0f;
  float elapsed = 0.0f;
  int cycle = 0;
  bool begun = false;
  bool killed = false;
  bool bornThisPass = false;
};

/// Runs every tween once per frame, after the frame's routines: scaled time by default, unscaled
/// for tweens set independent of the time scale. Main thread only.
class TweenSystem : public EngineSystem {
 public:
  /// An empty system; tween::Install adds one to the engine.
  TweenSystem();
  /// Drops every tween without calling back.
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  /// The tween system of the running engine, or nullptr when none was installed.
  static TweenSystem* Current();

  /// Advances every tween; new tweens made during the pass wait for the next frame.
  void AfterRoutines(float deltaTime, float unscaledDeltaTime) override;

  /// Starts a tween; it first moves in the next pass.
  TweenHandle Add(std::unique_ptr<TweenState> state);
  /// The live tween of a handle, or nullptr.
  TweenState* Find(uint32_t index, uint32_t generation) const;
  /// Kills every tween that belongs to target (quietly).
  void KillTweensOf(const Component& target);
  /// Kills every tween (quietly).
  void KillAll();
  /// Number of live tweens.
  size_t ActiveCount() const { return _active; }
  /// The generator behind shakes: seeded once, apart from the game's own random sequence so that
  /// a shake never changes what the game draws.
  std::mt19937& ShakeRandom() { return _random; }

  /// Completes a tween at once (end value, then its callback), as Kill(true) does.
  void Complete(TweenState& state);

 private:
  struct Slot {
    std::unique_ptr<TweenState> state;
    uint32_t generation = 1;
  };
  /// Advances one tween by its share of the frame; returns false when it is finished.
  bool Advance(TweenState& state, float deltaTime, float unscaledDeltaTime);
  void Free(uint32_t index);

  std::vector<Slot> _slots;
  std::vector<uint32_t> _free;
  size_t _active = 0;
  bool _updating = false;
  std::mt19937 _random{20240611u};
};

}  // namespace engine
