/*
 * Runs coroutines on behalf of components: starting one drives it to its first suspension, and
 * ResumeRoutines later polls the stored waits and continues the routines that are ready. The
 * entries sit in one shared vector that can grow while a coroutine runs, so Resume works by index
 * and looks its entry up again. Stopping a routine marks its entry dead and frees the frame at
 * once, unless it is running, in which case Resume frees it when control comes back. Dead entries
 * stay in place until a sweep removes them.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"

#include <algorithm>

namespace engine {
namespace {
// Absorbs rounding in the clocks: with a deadline of 2.0, a clock at 1.9999995 already counts as
// there.
constexpr double kTimeSlack = 1e-6;
}

RoutineHandle Engine::StartRoutine(Component& host, Routine routine) {
  Routine::Handle handle = routine.Release();
  if (!handle) {
    return {};
  }
  if (!host._owner->_live || host._destroyed) {
    Log::Error("[core] cannot start a routine on " + host.Type().name + " of '" +
               host.GetSceneObject().Path() + "': its object is not active");
    handle.destroy();
    return {};
  }
  RoutineEntry entry;
  // Callers get the id and not the index, because sweeping dead entries shifts the indexes.
  entry.id = _nextRoutineId++;
  entry.handle = handle;
  entry.host = Ref<Component>(&host);
  entry.hostObject = host._owner;
  _routines.push_back(std::move(entry));
  // Read before Resume: the routine may start others, and back() would then be one of those.
  uint64_t id = _routines.back().id;
  // The routine runs up to its first wait before this call returns. One that finishes, throws or
  // is stopped in that stretch yields an empty handle.
  bool alive = Resume(_routines.size() - 1);
  return alive ? RoutineHandle{id} : RoutineHandle{};
}

// Resumes the routine at index; returns whether it still waits afterwards.
bool Engine::Resume(size_t index) {
  // While this is set, a stop only marks the entry dead and leaves the frame alone, and a nested
  // ResumeRoutines neither resumes the entry nor sweeps the vector.
  _routines[index].running = true;
  Routine::Handle handle = _routines[index].handle;
  handle.resume();
  // The vector may have grown while the routine ran: look the entry up again.
  RoutineEntry& entry = _routines[index];
  entry.running = false;
  auto& promise = handle.promise();
  if (promise.error) {
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
    Component* host = entry.host.Get();
    Log::Error("[core] a routine of " + (host ? host->Type().name : std::string("a component")) +
               " threw: " + what);
  }
  // The routine was stopped while it ran, reached its end or threw. A stop has already counted the
  // entry, so the counter goes up only if dead was not yet set.
  if (entry.dead || handle.done() || promise.error) {
    handle.destroy();
    entry.handle = {};
    if (!entry.dead) {
      entry.dead = true;
      ++_deadRoutines;
    }
    return false;
  }
  // Waits other than None must outlast the frame or step they began in: a Frame wait that begins
  // in frame 10 is ready in frame 11 at the earliest.
  entry.startedFrame = _timeState.frameCount;
  entry.startedStep = _timeState.fixedStepCount;
  if (promise.wait == WaitKind::Seconds) {
    entry.deadline = _timeState.time + promise.seconds;
  } else if (promise.wait == WaitKind::UnscaledSeconds) {
    entry.deadline = _timeState.unscaledTime + promise.seconds;
  }
  return true;
}

// With fixedStep true only FixedStep waits can wake; with false only the other kinds can. A time
// scale of zero holds back Frame, Seconds and Condition waits, while UnscaledSeconds and None
// still go on.
void Engine::ResumeRoutines(bool fixedStep) {
  const TimeState& ts = _timeState;
  const bool scaledTimeRuns = ts.timeScale > 0.0f;
  // Routines started during this pass land beyond count; they have already had their first run and
  // wait for a later pass.
  const size_t count = _routines.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineEntry& entry = _routines[i];
    if (entry.dead || entry.running) {
      continue;
    }
    // The host is gone but its routine was not stopped, so the frame is freed here without being
    // resumed.
    if (!entry.host) {
      entry.dead = true;
      ++_deadRoutines;
      entry.handle.destroy();
      entry.handle = {};
      continue;
    }
    auto& promise = entry.handle.promise();
    bool ready = false;
    switch (promise.wait) {
      case WaitKind::FixedStep:
        ready = fixedStep && entry.startedStep < ts.fixedStepCount;
        break;
      case WaitKind::Frame:
        ready = !fixedStep && scaledTimeRuns && entry.startedFrame < ts.frameCount;
        break;
      case WaitKind::Seconds:
        ready = !fixedStep && scaledTimeRuns && entry.startedFrame < ts.frameCount &&
                ts.time + kTimeSlack >= entry.deadline;
        break;
      case WaitKind::UnscaledSeconds:
        ready = !fixedStep && entry.startedFrame < ts.frameCount &&
                ts.unscaledTime + kTimeSlack >= entry.deadline;
        break;
      case WaitKind::Condition:
        if (!fixedStep && scaledTimeRuns && entry.startedFrame < ts.frameCount) {
          try {
            ready = promise.condition && promise.condition();
          } catch (const std::exception& error) {
            Log::Error(std::string("[core] a routine's wait condition threw: ") + error.what());
            // A condition that throws ends the wait, so the error is not logged again every frame.
            ready = true;
          }
        }
        break;
      case WaitKind::None:
        ready = !fixedStep;
        break;
    }
    if (ready) {
      Resume(i);
    }
  }
  // Erasing shifts indexes, and a Resume further up the stack still needs its own, so nothing is
  // swept while an entry runs. Of 70 entries 40 dead ones are swept, of 100 they are not.
  bool anyRunning = std::any_of(_routines.begin(), _routines.end(),
                                [](const RoutineEntry& entry) { return entry.running; });
  if (!anyRunning && _deadRoutines > 32 && _deadRoutines * 2 > _routines.size()) {
    _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                   [](const RoutineEntry& entry) { return entry.dead; }),
                    _routines.end());
    _deadRoutines = 0;
  }
}

void Engine::StopRoutine(Component& host, RoutineHandle handle) {
  if (!handle) {
    return;
  }
  for (RoutineEntry& entry : _routines) {
    if (entry.id == handle.id) {
      // Only the component that started the routine can stop it by handle, and a repeated stop
      // must not count the entry twice.
      if (entry.dead || entry.host.Get() != &host) {
        return;
      }
      entry.dead = true;
      ++_deadRoutines;
      // A routine that stops itself is still on the stack; it is freed when it suspends.
      if (!entry.running) {
        entry.handle.destroy();
        entry.handle = {};
      }
      return;
    }
  }
}

void Engine::StopRoutinesOf(const Component& host) {
  for (RoutineEntry& entry : _routines) {
    // The generation in the handle keeps a component that later took the same slot from matching.
    if (!entry.dead && entry.host.GetHandle() == host.GetHandle()) {
      entry.dead = true;
      ++_deadRoutines;
      if (!entry.running) {
        entry.handle.destroy();
        entry.handle = {};
      }
    }
  }
}

void Engine::StopRoutinesOfObject(const SceneObject& object) {
  for (RoutineEntry& entry : _routines) {
    // Matches on the owner's address saved at the start, which covers the routines of all
    // components on that object.
    if (!entry.dead && entry.hostObject == &object) {
      entry.dead = true;
      ++_deadRoutines;
      if (!entry.running) {
        entry.handle.destroy();
        entry.handle = {};
      }
    }
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return Engine::Current().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { Engine::Current().StopRoutine(*this, handle); }

void Component::StopAllRoutines() { Engine::Current().StopRoutinesOf(*this); }

}  // namespace engine
