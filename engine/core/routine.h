#pragma once

#include "engine/base/coroutine_compat.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

/// What a suspended routine is waiting for.
enum class WaitKind : uint8_t { None, Frame, FixedStep, Seconds, UnscaledSeconds, Condition };

/// A timed routine: a coroutine started on a component with Component::StartRoutine. Its first
/// step runs inside the starting call; it then waits for frames, physics steps, seconds of game
/// time or a condition. It ends with its last statement, when stopped through its handle, or when
/// its host component or scene object is destroyed or deactivated.
///
///   Routine Blink() { while (true) { Toggle(); co_await WaitForSeconds(0.5f); } }
class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double seconds = 0.0;
    std::function<bool()> condition;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  /// Hands the coroutine frame over to the scheduler.
  Handle Release() { return std::exchange(_handle, {}); }

 private:
  explicit Routine(Handle handle) : _handle(handle) {}
  void Reset() {
    if (_handle) {
      _handle.destroy();
      _handle = {};
    }
  }
  Handle _handle;
};

/// Identifies a running routine so that it can be stopped early. Zero means none.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

namespace detail {
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0.0;
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) {
    auto& promise = handle.promise();
    promise.wait = kind;
    promise.seconds = seconds;
    promise.condition = std::move(condition);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits until the next frame, after its per-frame calls; never resumes in the frame it began.
inline detail::WaitAwaiter WaitForFrame() { return {WaitKind::Frame}; }
/// Waits until the next physics step, after its physics-step calls.
inline detail::WaitAwaiter WaitForFixedStep() { return {WaitKind::FixedStep}; }
/// Waits seconds of scaled game time; resumes in the first frame at or after the deadline.
/// At time scale 0 the deadline never comes.
inline detail::WaitAwaiter WaitForSeconds(double seconds) { return {WaitKind::Seconds, seconds}; }
/// Waits seconds of unscaled time.
inline detail::WaitAwaiter WaitForUnscaledSeconds(double seconds) {
  return {WaitKind::UnscaledSeconds, seconds};
}
/// Waits until condition is true, checked once a frame after the per-frame calls.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
  return {WaitKind::Condition, 0.0, std::move(condition)};
}

}  // namespace engine
