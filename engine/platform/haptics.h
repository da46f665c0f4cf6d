#pragma once

namespace engine {

/// Short vibration impulses. On the desktop (haptics.cpp) it rumbles the game controllers and
/// haptic devices SDL knows of, but only when the game already started SDL's game controller or
/// haptic subsystem; in the browser (web/haptics_web.cpp) it asks navigator.vibrate; elsewhere an
/// impulse only goes to the trace. A setting turns impulses off. Main thread only.
class Haptics {
 public:
  /// How strong an impulse is.
  enum class Strength { Light, Heavy };

  /// A light impulse; returns the number of devices that rumbled.
  static int Light() { return Impulse(Strength::Light); }
  /// A heavy impulse; returns the number of devices that rumbled.
  static int Heavy() { return Impulse(Strength::Heavy); }
  /// An impulse of strength: a "haptic" trace event, then the rumble. Nothing while turned off.
  static int Impulse(Strength strength);
  /// Turns impulses on or off (on at start).
  static void SetEnabled(bool enabled);
  /// True while impulses are on.
  static bool IsEnabled();
  /// Closes the devices opened for rumbling; call before SDL_Quit.
  static void CloseDevices();
};

}  // namespace engine
