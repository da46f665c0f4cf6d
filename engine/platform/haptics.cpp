/*
 * Plays a short rumble on the devices it holds open and counts those that accepted it. Impulse
 * first lets Rescan look for changed devices, then walks both lists kept in one process-wide
 * state. CloseAll releases the handles and also resets the scan counts, so the next impulse opens
 * the devices afresh.
 */
#include "engine/platform/haptics.h"

#include "engine/core/trace.h"

#include <SDL.h>

#include <vector>

namespace engine {
namespace {

struct HapticState {
  bool enabled = true;
  // -1 means not scanned; no device count equals it, so the first Rescan does not stop early even
  // with zero devices.
  int scannedJoysticks = -1;
  int scannedHaptics = -1;
  std::vector<SDL_GameController*> controllers;
  std::vector<SDL_Haptic*> haptics;
};

HapticState& State() {
  static HapticState state;
  return state;
}

void CloseAll(HapticState& state) {
  for (SDL_GameController* controller : state.controllers) SDL_GameControllerClose(controller);
  for (SDL_Haptic* haptic : state.haptics) SDL_HapticClose(haptic);
  state.controllers.clear();
  state.haptics.clear();
  state.scannedJoysticks = -1;
  state.scannedHaptics = -1;
}

// Opens the devices again whenever their number changed (a controller was plugged in or out).
void Rescan(HapticState& state) {
  bool controllers = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
  bool haptics = SDL_WasInit(SDL_INIT_HAPTIC) != 0;
  int joystickCount = controllers ? SDL_NumJoysticks() : 0;
  int hapticCount = haptics ? SDL_NumHaptics() : 0;
  if (joystickCount == state.scannedJoysticks && hapticCount == state.scannedHaptics) return;
  // Shutting a subsystem down already closed its devices; closing them again would touch freed
  // memory.
  if (!controllers) state.controllers.clear();
  if (!haptics) state.haptics.clear();
  CloseAll(state);
  // Set after CloseAll, which puts both back to -1. They hold what SDL lists, not what opened, so
  // a device that fails to open is not tried again until a count changes or CloseDevices runs.
  state.scannedJoysticks = joystickCount;
  state.scannedHaptics = hapticCount;
  for (int i = 0; i < joystickCount; ++i) {
    if (!SDL_IsGameController(i)) continue;
    if (SDL_GameController* controller = SDL_GameControllerOpen(i)) {
      state.controllers.push_back(controller);
    }
  }
  for (int i = 0; i < hapticCount; ++i) {
    SDL_Haptic* haptic = SDL_HapticOpen(i);
    if (haptic == nullptr) continue;
    // SDL_HapticRumblePlay needs an initialised rumble, so a device is kept only when both calls
    // succeed and is closed at once otherwise.
    if (SDL_HapticRumbleSupported(haptic) == SDL_TRUE && SDL_HapticRumbleInit(haptic) == 0) {
      state.haptics.push_back(haptic);
    } else {
      SDL_HapticClose(haptic);
    }
  }
}

}  // namespace

int Haptics::Impulse(Strength strength) {
  HapticState& state = State();
  if (!state.enabled) return 0;
  bool heavy = strength == Strength::Heavy;
  if (Trace::Enabled()) Trace::Record("haptic", {{"strength", heavy ? "heavy" : "light"}});
  Rescan(state);
  // 0x5000 is 20480 of 65535, about 0.31, close to the 0.3 used for haptic devices below.
  Uint16 power = heavy ? 0xffff : 0x5000;
  Uint32 milliseconds = heavy ? 80 : 25;
  int rumbled = 0;
  for (SDL_GameController* controller : state.controllers) {
    if (SDL_GameControllerRumble(controller, power, power, milliseconds) == 0) ++rumbled;
  }
  for (SDL_Haptic* haptic : state.haptics) {
    if (SDL_HapticRumblePlay(haptic, heavy ? 1.0f : 0.3f, milliseconds) == 0) ++rumbled;
  }
  return rumbled;
}

void Haptics::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Haptics::IsEnabled() { return State().enabled; }
void Haptics::CloseDevices() { CloseAll(State()); }

}  // namespace engine
