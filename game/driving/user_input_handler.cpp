/*
 * Runs two independent detectors over the same pointer each frame. One times a press and publishes
 * a command through Mediator on release; the other counts presses and only raises _doubleTaps. Two
 * quick short presses therefore also publish two single clicks.
 */
#include "game/driving/user_input_handler.h"

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "game/driving/click_commands.h"
#include "game/toolkit/mediator.h"

#include <exception>
#include <memory>
#include <string>

namespace game {

void UserInputHandler::Update() {
  OneTapHandle();
  DoubleTapHandle();
}

void UserInputHandler::OneTapHandle() {
  if (engine::Input::GetPointerDown()) _timer = 0.0f;
  if (engine::Input::GetPointer()) _timer += engine::Time::DeltaTime();
  // Read after the timer has been reset and advanced, so a press and release within one frame
  // still get a length.
  if (engine::Input::GetPointerUp()) _elapsedTime = _timer;
  // Infinity fails this test, so it passes only after a release.
  if (_elapsedTime <= _thresholdOneTap) {
    // The press is judged once: even when a subscriber fails, the next frame must not publish the
    // same tap again.
    _elapsedTime = std::numeric_limits<float>::infinity();
    try {
      Mediator::Publish<SingleClickCommand>(std::make_shared<SingleClickCommand>());
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[driving] a SingleClickCommand subscriber failed: ") +
                         error.what());
    } catch (...) {
      engine::Log::Error("[driving] a SingleClickCommand subscriber failed");
    }
  }
}

void UserInputHandler::DoubleTapHandle() {
  const float now = static_cast<float>(engine::Time::TimeSinceStart());
  if (engine::Input::GetPointerDown()) {
    _clicked += 1.0f;
    if (_clicked == 1.0f) _clickTime = now;
  }
  if (_clicked > 1.0f && now - _clickTime < _thresholdDoubleTap) {
    _clicked = 0.0f;
    _clickTime = 0.0f;
    ++_doubleTaps;
    return;
  }
  // After a first press at 1.0 s the count drops once 1.4 s is past, so a press at 1.5 s opens a
  // new window.
  if (_clicked > 2.0f || now - _clickTime > _thresholdDoubleTap) _clicked = 0.0f;
}

void UserInputHandler::DeclareFields(engine::data::FieldBuilder<UserInputHandler>& f) {
  f.Field("_thresholdOneTap", &UserInputHandler::_thresholdOneTap)
      .Field("_thresholdDoubleTap", &UserInputHandler::_thresholdDoubleTap);
}

}  // namespace game
