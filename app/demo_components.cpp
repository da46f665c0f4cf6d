/*
 * Small components that move an object and log what happens to it, giving a scene visible motion
 * and a readable trace. The engine calls their Start, Update and FixedUpdate; they share no state
 * with each other. Field declarations and registration tie them to the scene data.
 */
#include "app/demo_components.h"

#include "engine/base/log.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "engine/render/render_components.h"

#include <initializer_list>
#include <iomanip>
#include <sstream>

namespace app {

using engine::Input;
using engine::Log;
using engine::Time;

namespace {
// Numbers with a fixed count of decimals, separated by spaces. A stream and not a printf format,
// so that the compiler checks every argument's type.
std::string Fixed(int decimals, std::initializer_list<double> values) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals);
  // Empty before the first value only, so {1, 2.5} with two decimals gives "1.00 2.50" with no
  // space at either end.
  const char* separator = "";
  for (double value : values) {
    text << separator << value;
    separator = " ";
  }
  return text.str();
}
}  // namespace

// Scaling by the frame delta keeps the rate independent of the frame rate: 90 degrees per second
// over 0.02 s is 1.8 degrees.
void Spinner::Update() { GetTransform().Rotate(axis, degreesPerSecond * Time::DeltaTime()); }

void DemoDriver::Start() { StartRoutine(Report()); }

void DemoDriver::FixedUpdate() {
  GetTransform().Translate(engine::math::Forward * speed * Time::DeltaTime());
}

void DemoDriver::Update() {
  if (Input::GetPointer()) {
    float half = static_cast<float>(engine::Screen::Width()) * 0.5f;
    // Maps the pointer to -1 at the left edge, 0 in the middle and 1 at the right. On a screen 800
    // wide, x = 600 gives 0.5, a turn of 45 degrees per second.
    float steer = (Input::PointerPosition().x - half) / half;
    GetTransform().Rotate(engine::math::Up, steer * 90.0f * Time::DeltaTime());
  }
}

engine::Routine DemoDriver::Report() {
  while (true) {
    // The wait suspends the routine, so the endless loop does not block the frame; the first line
    // comes after one interval, not at the start.
    co_await engine::WaitForSeconds(reportInterval);
    engine::Vec3 p = GetTransform().Position();
    Log::Info("[demo] driver at " + Fixed(2, {p.x, p.y, p.z}));
  }
}

void PointerLogger::Update() {
  engine::Vec2 p = Input::PointerPosition();
  if (Input::GetPointerDown()) {
    Log::Info("[demo] pointer down at " + Fixed(0, {p.x, p.y}));
  }
  // Not an else, so a press and a release reported in the same frame are both logged.
  if (Input::GetPointerUp()) {
    Log::Info("[demo] pointer up at " + Fixed(0, {p.x, p.y}));
  }
}

void RegisterDemoComponents() {
  engine::data::RegisterComponent<Spinner>("Spinner");
  engine::data::RegisterComponent<DemoDriver>("DemoDriver");
  engine::data::RegisterComponent<PointerLogger>("PointerLogger");
  // The demo scene is drawn with the renderer's components.
  engine::render::RegisterRenderComponents();
}

void Spinner::DeclareFields(engine::data::FieldBuilder<Spinner>& f) {
  f.Field("degreesPerSecond", &Spinner::degreesPerSecond).Field("axis", &Spinner::axis);
}

void DemoDriver::DeclareFields(engine::data::FieldBuilder<DemoDriver>& f) {
  f.Field("speed", &DemoDriver::speed).Field("reportInterval", &DemoDriver::reportInterval);
}

void PointerLogger::DeclareFields(engine::data::FieldBuilder<PointerLogger>&) {}

}  // namespace app
