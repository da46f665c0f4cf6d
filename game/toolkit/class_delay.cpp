#include "game/toolkit/class_delay.h"

#include "engine/core/scene_object.h"

#include <utility>

namespace game {

namespace {

// The host's object is held by a weak handle: the callback is skipped once it is gone.
engine::Routine CountStepsThenCall(engine::Ref<engine::SceneObject> host, int32_t count,
                                   ClassDelay::CallBack callBack) {
  // One physics step per count; a count of 0 or less calls at once, inside the starting call.
  for (; count > 0; --count) {
    co_await engine::WaitForFixedStep();
  }
  if (host && callBack) callBack();
}

engine::Routine WaitSecondsThenCall(engine::Ref<engine::SceneObject> host, float seconds,
                                    ClassDelay::CallBack callBack) {
  co_await engine::WaitForSeconds(seconds);
  if (host && callBack) callBack();
}

}  // namespace

void ClassDelay::Handle::Stop() {
  if (engine::Component* host = _host.Get()) host->StopRoutine(_routine);
  _routine = {};
}

ClassDelay::Handle ClassDelay::DelayFramesCallBack(engine::Component& behavior, int32_t delayFrames,
                                                   CallBack callBack) {
  engine::RoutineHandle routine = behavior.StartRoutine(
      CountStepsThenCall(&behavior.GetSceneObject(), delayFrames, std::move(callBack)));
  return Handle(behavior, routine);
}

ClassDelay::Handle ClassDelay::DelaySecondCallBack(engine::Component& behavior, float delaySecond,
                                                   CallBack callBack) {
  engine::RoutineHandle routine = behavior.StartRoutine(
      WaitSecondsThenCall(&behavior.GetSceneObject(), delaySecond, std::move(callBack)));
  return Handle(behavior, routine);
}

}  // namespace game
