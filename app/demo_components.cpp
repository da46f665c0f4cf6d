/*
 * Gives demo scenes something visible to run: objects that turn and drive, and log lines that show
 * where things are and what the pointer does. The engine's Update and FixedUpdate calls drive the
 * movement, while the position report runs as a routine beside them. RegisterDemoComponents ties
 * the classes to the names that scene files use.
 */
#include "app/demo_components.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/data/component_registry.h"
#include "engine/render/render_components.h"

#include <cstdio>

namespace app {

using engine::Input;
using engine::Log;
using engine::Time;

namespace {
// The buffer holds 127 characters and a terminator; snprintf cuts longer text instead of
// overrunning.
std::string Format(const char* format, double a, double b, double c) {
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), format, a, b, c);
  return buffer;
}
}  // namespace

void Spinner::Update() { GetTransform().Rotate(axis, degreesPerSecond * Time::DeltaTime()); }

void DemoDriver::Start() { StartRoutine(Report()); }

void DemoDriver::FixedUpdate() {
  GetTransform().Translate(engine::math::Forward * speed * Time::DeltaTime());
}

void DemoDriver::Update() {
  if (Input::GetPointer()) {
    float half = static_cast<float>(engine::Screen::Width()) * 0.5f;
    // Steer is 0 at mid-screen and 1 at the right edge. On a 1080 pixel wide screen, x = 810 gives
    // (810 - 540) / 540 = 0.5, a turn of 45 degrees per second.
    float steer = (Input::PointerPosition().x - half) / half;
    GetTransform().Rotate(engine::math::Up, steer * 90.0f * Time::DeltaTime());
  }
}

engine::Routine DemoDriver::Report() {
  while (true) {
    // The wait comes first, so nothing is logged at time 0. The interval is read again on each
    // pass, so a changed value takes effect from the next wait.
    co_await engine::WaitForSeconds(reportInterval);
    engine::Vec3 p = GetTransform().Position();
    Log::Info("[demo] driver at " + Format("%.2f %.2f %.2f", p.x, p.y, p.z));
  }
}

void PointerLogger::Update() {
  engine::Vec2 p = Input::PointerPosition();
  if (Input::GetPointerDown()) {
    Log::Info("[demo] pointer down at " + Format("%.0f %.0f%.0s", p.x, p.y, 0.0));
  }
  if (Input::GetPointerUp()) {
    Log::Info("[demo] pointer up at " + Format("%.0f %.0f%.0s", p.x, p.y, 0.0));
  }
}

void RegisterDemoComponents() {
  engine::data::RegisterComponent<Spinner>("Spinner");
  engine::data::RegisterComponent<DemoDriver>("DemoDriver");
  engine::data::RegisterComponent<PointerLogger>("PointerLogger");
  // The demo scene is drawn with the renderer's components.
  engine::render::RegisterRenderComponents();
}

}  // namespace app
