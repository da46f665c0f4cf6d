#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"

#include <limits>

namespace game {

/// Watches the primary pointer and turns short presses into commands on the message bus: each
/// press of at most _thresholdOneTap seconds publishes one SingleClickCommand when released.
/// Beside it a double-tap detector counts presses within _thresholdDoubleTap seconds of the first
/// one and resets itself when it recognises two; it publishes nothing.
class UserInputHandler : public engine::Component {
 public:
  /// Scene-file fields: the two thresholds.
  static void DeclareFields(engine::data::FieldBuilder<UserInputHandler>& f);

  /// The single tap first, then the double tap.
  void Update() override;

  /// How long the button has been held in the current press.
  float Timer() const { return _timer; }
  /// The length of the last press still to be judged; infinity when there is none.
  float ElapsedTime() const { return _elapsedTime; }
  /// Presses counted in the current double-tap window.
  float Clicked() const { return _clicked; }
  /// Game time of the window's first press.
  float ClickTime() const { return _clickTime; }
  /// How many double taps were recognised so far.
  int DoubleTapsRecognised() const { return _doubleTaps; }

  /// The longest press that counts as a single tap, in seconds.
  float _thresholdOneTap = 0.15f;
  /// The window from the first press in which a second one makes a double tap, in seconds.
  float _thresholdDoubleTap = 0.4f;

 private:
  void OneTapHandle();
  void DoubleTapHandle();

  float _timer = 0.0f;
  float _elapsedTime = std::numeric_limits<float>::infinity();
  float _clicked = 0.0f;
  float _clickTime = 0.0f;
  int _doubleTaps = 0;
};

}  // namespace game
