#pragma once

#include "engine/tween/ease.h"

#include <cstdint>
#include <functional>

namespace engine {

struct TweenState;

/// How a looping tween starts each new cycle.
enum class LoopType {
  /// Every cycle runs from the start value to the end value.
  Restart,
  /// Cycles alternate forward and back (back and forth).
  Yoyo,
};

/// A handle to a running tween, by slot and generation: once the tween completes or is killed the
/// handle reads as inactive and its setters do nothing. Setters return the handle for chaining:
/// `Tween::MoveLocal(t, p, 1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo)`.
class TweenHandle {
 public:
  /// A handle to no tween.
  TweenHandle() = default;

  /// True while the tween exists (waiting, running or between loops).
  bool IsActive() const { return State() != nullptr; }
  /// Same as IsActive().
  explicit operator bool() const { return IsActive(); }

  /// The shape of the progress (default Ease::OutQuad).
  TweenHandle& SetEase(Ease ease);
  /// Number of cycles (1 by default; -1 without end) and how a new cycle starts.
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  /// With true the tween runs on unscaled time, so it moves at time scale 0.
  TweenHandle& SetUpdate(bool independentOfTimeScale);
  /// Called once, after the last cycle ends; never for a killed tween or one without end.
  TweenHandle& OnComplete(std::function<void()> callback);
  /// Seconds to wait before the tween begins (and takes its start value).
  TweenHandle& SetDelay(float seconds);
  /// With true, written values are rounded to whole units.
  TweenHandle& SetSnapping(bool snapping);
  /// Stops the tween where it is; with complete, it first jumps to its end and calls OnComplete.
  void Kill(bool complete = false);

  /// Two handles of the same tween.
  friend bool operator==(const TweenHandle& a, const TweenHandle& b) {
    return a._index == b._index && a._generation == b._generation;
  }

 private:
  friend class TweenSystem;
  TweenHandle(uint32_t index, uint32_t generation) : _index(index), _generation(generation) {}
  TweenState* State() const;

  uint32_t _index = 0;
  uint32_t _generation = 0;
};

}  // namespace engine
