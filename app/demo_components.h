#pragma once

#include "engine/core/component.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"

namespace app {

/// Turns its object about an axis at a steady rate.
class Spinner : public engine::Component {
 public:
  static void DeclareFields(engine::data::FieldBuilder<Spinner>& f);
  void Update() override;

  float degreesPerSecond = 90.0f;
  engine::Vec3 axis{0.0f, 1.0f, 0.0f};
};

/// Drives its object forward each physics step and logs where it is every interval seconds.
class DemoDriver : public engine::Component {
 public:
  static void DeclareFields(engine::data::FieldBuilder<DemoDriver>& f);
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

  float speed = 2.0f;
  float reportInterval = 1.0f;

 private:
  engine::Routine Report();
};

/// Logs pointer presses and releases, so a scripted input shows up in the trace.
class PointerLogger : public engine::Component {
 public:
  static void DeclareFields(engine::data::FieldBuilder<PointerLogger>&);
  void Update() override;
};

/// Registers the demo components for scene files.
void RegisterDemoComponents();

}  // namespace app
