/*
 * Lets callers adjust or stop a tween without holding a pointer to it: each call looks the state
 * up again by slot and generation, and does nothing when the tween has ended.
 */
#include "engine/tween/tween_handle.h"

#include "engine/tween/tween_system.h"

#include <algorithm>
#include <utility>

namespace engine {

TweenState* TweenHandle::State() const {
  TweenSystem* system = TweenSystem::Current();
  return system ? system->Find(_index, _generation) : nullptr;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (TweenState* state = State()) state->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (TweenState* state = State()) {
    // Any negative count means without end and is stored as -1; 0 becomes 1, so a tween has at
    // least one cycle.
    state->loops = loops < 0 ? -1 : std::max(loops, 1);
    state->loopType = type;
  }
  return *this;
}

TweenHandle& TweenHandle::SetUpdate(bool independentOfTimeScale) {
  if (TweenState* state = State()) state->independentOfTimeScale = independentOfTimeScale;
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
  if (TweenState* state = State()) state->onComplete = std::move(callback);
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (TweenState* state = State()) {
    // Clearing begun makes Advance take the start value again after the wait. Once the tween has
    // moved, elapsed is above 0 and its start value stays.
    state->delay = std::max(seconds, 0.0f);
    // A delayed tween takes its start value when the delay is over.
    if (state->delay > 0.0f && state->waited < state->delay && state->elapsed == 0.0f) {
      state->begun = false;
    }
  }
  return *this;
}

TweenHandle& TweenHandle::SetSnapping(bool snapping) {
  if (TweenState* state = State()) state->snapping = snapping;
  return *this;
}

void TweenHandle::Kill(bool complete) {
  TweenState* state = State();
  if (state == nullptr) return;
  if (complete) {
    TweenSystem::Current()->Complete(*state);
  } else {
    // Only marked here: the handle reads as inactive at once, while the next pass frees the slot.
    state->killed = true;
  }
}

}  // namespace engine
