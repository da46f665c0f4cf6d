// The browser's Haptics: navigator.vibrate where the browser has it (phones), nothing elsewhere.
#include "engine/core/trace.h"
#include "engine/platform/haptics.h"

#include <emscripten/emscripten.h>

namespace engine {
namespace {

// Returns 1 when the browser accepted the pattern.
// clang-format off
EM_JS(int, cargoroad_vibrate, (int milliseconds), {
  if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") return 0;
  try {
    return navigator.vibrate(milliseconds) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
// clang-format on

bool& Enabled() {
  static bool enabled = true;
  return enabled;
}

}  // namespace

int Haptics::Impulse(Strength strength) {
  if (!Enabled()) return 0;
  bool heavy = strength == Strength::Heavy;
  if (Trace::Enabled()) Trace::Record("haptic", {{"strength", heavy ? "heavy" : "light"}});
  return cargoroad_vibrate(heavy ? 80 : 25);
}

void Haptics::SetEnabled(bool enabled) { Enabled() = enabled; }
bool Haptics::IsEnabled() { return Enabled(); }
void Haptics::CloseDevices() {}

}  // namespace engine
