/*
 * Stores tweens in reusable slots and advances them once per frame. A tween passes from its delay
 * through its start value to its cycles, each step writing an eased value, until it completes or
 * is killed. Killing only sets a flag; the frame pass is what empties slots, so callbacks may kill
 * or start tweens while the pass is running. Calls into tween callbacks from here are guarded, so
 * one that throws is logged and the other tweens go on.
 */
#include "engine/tween/tween_system.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace engine {

namespace {

// The first system constructed holds this place until it is destroyed; one made meanwhile does not
// replace it.
TweenSystem* g_tweens = nullptr;

template <class F>
void Guard(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    Log::Error(std::string("[tween] ") + what + " threw: " + error.what());
  } catch (...) {
    Log::Error(std::string("[tween] ") + what + " threw an unknown exception");
  }
}

// Linear progress of the current cycle, turned around on the way back of a back-and-forth loop.
float CycleProgress(const TweenState& state, float linear) {
  // Cycles count from 0, so the odd ones run back. Turning the progress before easing makes the
  // way back retrace the way out.
  bool back = state.loopType == LoopType::Yoyo && (state.cycle % 2) == 1;
  return back ? 1.0f - linear : linear;
}

void Write(const TweenState& state, float linear) {
  if (state.apply) {
    float eased = tween::Evaluate(state.ease, CycleProgress(state, linear));
    Guard("a tween's setter", [&] { state.apply(state, eased); });
  }
}

}  // namespace

TweenSystem::TweenSystem() {
  if (g_tweens == nullptr) g_tweens = this;
}

TweenSystem::~TweenSystem() {
  if (g_tweens == this) g_tweens = nullptr;
}

TweenSystem* TweenSystem::Current() { return g_tweens; }

TweenHandle TweenSystem::Add(std::unique_ptr<TweenState> state) {
  if (state == nullptr) return {};
  state->bornThisPass = _updating;
  uint32_t index;
  if (!_free.empty()) {
    index = _free.back();
    _free.pop_back();
  } else {
    index = static_cast<uint32_t>(_slots.size());
    _slots.emplace_back();
  }
  // The state lives on the heap, so growing _slots during a pass does not move a tween that is
  // being advanced.
  _slots[index].state = std::move(state);
  ++_active;
  return TweenHandle(index, _slots[index].generation);
}

TweenState* TweenSystem::Find(uint32_t index, uint32_t generation) const {
  if (index >= _slots.size()) return nullptr;
  const Slot& slot = _slots[index];
  // A killed tween is hidden from its handles at once, even though its slot is still occupied.
  if (slot.generation != generation || slot.state == nullptr || slot.state->killed) return nullptr;
  return slot.state.get();
}

void TweenSystem::Free(uint32_t index) {
  Slot& slot = _slots[index];
  if (slot.state == nullptr) return;
  slot.state.reset();
  // Makes older handles to this slot stale before it is reused. Generations start at 1, so a
  // default handle with generation 0 does not match a fresh slot.
  ++slot.generation;
  _free.push_back(index);
  --_active;
}

void TweenSystem::KillTweensOf(const Component& target) {
  for (Slot& slot : _slots) {
    if (slot.state && slot.state->hasTarget && slot.state->target.Get() == &target) {
      // The slot is freed, and ActiveCount drops, only when the next pass reaches it.
      slot.state->killed = true;
    }
  }
}

void TweenSystem::KillAll() {
  for (Slot& slot : _slots) {
    if (slot.state) slot.state->killed = true;
  }
}

void TweenSystem::Complete(TweenState& state) {
  if (state.killed) return;
  if (state.hasTarget && !state.target) {
    state.killed = true;
    return;
  }
  // Completing during the delay still needs a start value, because the writing function computes
  // from it.
  if (!state.begun) {
    state.begun = true;
    if (state.begin) Guard("a tween's start", [&] { state.begin(state); });
  }
  // The end of the last cycle: back at the start for an even count of back-and-forth cycles.
  if (state.loops > 0) state.cycle = state.loops - 1;
  // With two Yoyo cycles the cycle is now 1, so a linear 1 turns into 0 and the start value is
  // written.
  Write(state, 1.0f);
  // Marked before the callback, which therefore finds the handle inactive. Moving the callback out
  // also prevents a second call.
  state.killed = true;
  if (state.onComplete) {
    std::function<void()> callback = std::move(state.onComplete);
    Guard("a tween's OnComplete", callback);
  }
}

bool TweenSystem::Advance(TweenState& state, float deltaTime, float unscaledDeltaTime) {
  if (state.hasTarget && !state.target) return false;  // the target is gone: killed quietly
  float step = state.independentOfTimeScale ? unscaledDeltaTime : deltaTime;
  if (step < 0.0f || !std::isfinite(step)) step = 0.0f;
  if (state.waited < state.delay) {
    state.waited += step;
    if (state.waited < state.delay) return true;
    // Time beyond the delay counts toward the first cycle: 0.51 waited for a delay of 0.5 leaves
    // 0.01.
    step = state.waited - state.delay;
  }
  if (!state.begun) {
    state.begun = true;
    if (state.begin) Guard("a tween's start", [&] { state.begin(state); });
    // The begin function may itself have killed the tween or destroyed its target.
    if (state.killed || (state.hasTarget && !state.target)) return false;
  }
  // Completes whatever the loop count is, and keeps the divisions below away from zero.
  if (state.duration <= 0.0f) {
    Complete(state);
    return false;
  }
  state.elapsed += step;
  // Fifty steps of 0.02 add up to a hair under 1 in float; without the slack a one-second tween
  // would end a frame late.
  const float slack = 1e-5f * std::max(1.0f, state.duration);
  if (state.elapsed + slack >= state.duration) {
    // Whole cycles passed in this frame (several when a frame is longer than a cycle).
    float passed = std::floor((state.elapsed + slack) / state.duration);
    // The cap keeps the conversion to int in range after a huge step.
    int cycles = static_cast<int>(std::min(passed, 1e6f));
    if (state.loops > 0 && state.cycle + cycles >= state.loops) {
      Complete(state);
      return false;
    }
    state.cycle += cycles;
    // With a duration of 1 and 2.3 elapsed, two cycles pass and 0.3 remains. The slack can count a
    // cycle slightly early, so the remainder is held at 0 or above.
    state.elapsed = std::max(0.0f, state.elapsed - passed * state.duration);
    if (state.loops < 0) state.cycle %= 2;  // only the parity matters without end
  }
  Write(state, state.elapsed / state.duration);
  return !state.killed;
}

void TweenSystem::AfterRoutines(float deltaTime, float unscaledDeltaTime) {
  _updating = true;
  // Slots added during the pass lie beyond this count; a new tween put into a reused slot is
  // skipped by bornThisPass instead.
  size_t count = _slots.size();
  for (size_t i = 0; i < count; ++i) {
    TweenState* state = _slots[i].state.get();
    if (state == nullptr) continue;
    if (state->killed) {
      Free(static_cast<uint32_t>(i));
      continue;
    }
    if (state->bornThisPass) continue;
    if (!Advance(*state, deltaTime, unscaledDeltaTime)) Free(static_cast<uint32_t>(i));
  }
  for (Slot& slot : _slots) {
    if (slot.state) slot.state->bornThisPass = false;
  }
  _updating = false;
}

}  // namespace engine
