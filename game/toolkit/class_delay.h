#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <cstdint>
#include <functional>

namespace game {

/// Runs a callback later, after a number of physics steps or seconds of game time, on a timed
/// routine hosted by a component. The callback is skipped when the host's scene object is gone
/// by then; the routine also ends when its host is destroyed or deactivated.
class ClassDelay {
 public:
  /// The callback type: no arguments, no result. An empty one is allowed and skipped.
  using CallBack = std::function<void()>;

  /// Stops a delayed callback that has not run yet.
  class Handle {
   public:
    /// A handle of no routine.
    Handle() = default;
    /// The routine of host identified by routine.
    Handle(engine::Component& host, engine::RoutineHandle routine)
        : _host(&host), _routine(routine) {}
    /// Stops the routine so that its callback never runs; a finished one is ignored.
    void Stop();
    /// The routine's handle (none when it finished inside the starting call).
    engine::RoutineHandle Routine() const { return _routine; }

   private:
    engine::Ref<engine::Component> _host;
    engine::RoutineHandle _routine;
  };

  /// Holds nothing; the operations are static.
  ClassDelay() = default;

  /// Calls callBack after delayFrames physics steps, or at once, before this returns, for a
  /// count of 0 or less.
  static Handle DelayFramesCallBack(engine::Component& behavior, int32_t delayFrames,
                                    CallBack callBack);
  /// Calls callBack once delaySecond seconds of scaled game time have passed; always waits, so
  /// never inside this call, also for 0.
  static Handle DelaySecondCallBack(engine::Component& behavior, float delaySecond,
                                    CallBack callBack);
};

}  // namespace game
