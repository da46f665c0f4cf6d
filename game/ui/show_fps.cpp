#include "game/ui/show_fps.h"

#include "engine/base/profile.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui_rect.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <vector>

namespace game {

namespace {
// The scene clock: scaled game time since the current scene was loaded; 0 without an engine.
float SceneClock() {
  if (!engine::EngineRunning()) return 0.0f;
  return static_cast<float>(engine::Time::TimeSinceLevelLoad());
}
}  // namespace

// The table is created on first use, so it exists whenever a caller posts. Being a map, it lists
// the values sorted by name, not in posting order.
std::map<std::string, ShowFPS::CustomValue>& ShowFPS::CustomValuesTable() {
  static std::map<std::string, CustomValue> table;
  return table;
}

void ShowFPS::AddOrReplaceValue(const std::string& name, const std::string& value, float duration) {
  auto& table = CustomValuesTable();
  // emplace leaves an existing key untouched, so the old entry has to go first for the new value
  // and timestamp to take effect.
  table.erase(name);
  table.emplace(name, CustomValue{value, duration, SceneClock()});
  engine::Trace::Record("overlay", {{"name", name}, {"value", value}});
}

std::string ShowFPS::GetCustomValuesText() {
  std::string text;
  bool first = true;
  for (const auto& [name, entry] : CustomValuesTable()) {
    if (!first) text += '\n';
    first = false;
    text += name;
    text += ": ";
    text += entry.value;
  }
  return text;
}

std::string ShowFPS::FormatText(float frameTime) {
  // The figures round a half away from zero, as the overlay's format always has; printf alone
  // would round an exact half to even (60.5 fps to 60). The rate is worked out in float, like the
  // frame time itself, so that a steady 60.5 fps reads as exactly that.
  const float fps = 1.0f / frameTime;
  const double tenths = std::round(static_cast<double>(frameTime) * 10000.0);
  const double rate = std::round(static_cast<double>(fps));
  // Both figures change a few times a second at most, so the line is formatted only then (a NaN
  // never equals itself and is formatted each time).
  static double lastTenths = std::nan("");
  static double lastRate = std::nan("");
  static std::string line;
  if (tenths != lastTenths || rate != lastRate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", tenths / 10.0, rate);
    line = text;
    lastTenths = tenths;
    lastRate = rate;
  }
  return line + "\n" + GetCustomValuesText();
}

void ShowFPS::UpdateCustomValues() {
  const float now = SceneClock();
  auto& table = CustomValuesTable();
  // Names first, removal after the walk.
  std::vector<std::string> expired;
  for (const auto& [name, entry] : table) {
    // The comparison is strict: a value posted at 5.0 with duration 0 stays while the clock reads
    // 5.0 and goes at the first purge after that.
    if (now > entry.timestamp + entry.duration) expired.push_back(name);
  }
  for (const std::string& name : expired) table.erase(name);
}

// Each call closes a tenth of the gap to the latest frame time: from 0 with steady 0.020 s frames
// it reads 0.002, then 0.0038.
void ShowFPS::Update() {
  // Unscaled, so the overlay keeps measuring while game time is stopped.
  deltaTime += (engine::Time::UnscaledDeltaTime() - deltaTime) * 0.1f;
}

engine::ui::Rect ShowFPS::TextRect(int width, int height) const {
  const int size = (height * 2) / 100;
  float top = 0.0f;
  if (const engine::ui::UIRect* band = _keepBelow.Get()) {
    // Screen rectangles are y up from the bottom; the overlay counts y down from the top.
    const engine::ui::Rect screen = band->ScreenRect();
    top = std::clamp(static_cast<float>(height) - screen.y, 0.0f, static_cast<float>(height));
  }
  return engine::ui::Rect{0.0f, top, static_cast<float>(width), static_cast<float>(size)};
}

void ShowFPS::OnGUI() {
  // A player never sees the overlay; its values still expire on time.
  if (engine::IsDeveloperProfile()) {
    const int w = engine::Screen::Width();
    const int h = engine::Screen::Height();
    engine::ui::OverlayStyle style;
    style.alignment = engine::ui::TextAnchor::UpperLeft;
    style.fontSize = (h * 2) / 100;
    style.color = engine::Color{0.0f, 0.0f, 0.5f, 1.0f};
    engine::ui::Overlay::Label(TextRect(w, h), FormatText(deltaTime), style);
  }
  UpdateCustomValues();
}

void ShowFPS::DeclareFields(engine::data::FieldBuilder<ShowFPS>& f) {
  f.Field("_keepBelow", &ShowFPS::_keepBelow);
}

}  // namespace game
