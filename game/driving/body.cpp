/*
 * Makes one part sway behind a moving root. Each physics step moves a stored world point towards
 * the root, tilts the part by the resulting lag, and then updates the pull that the next step will
 * use.
 */
#include "game/driving/body.h"

#include "engine/core/time.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

#include <algorithm>

namespace game {

void body::OnEnable() { stabPOS = GetTransform().Position(); }

void body::FixedUpdate() {
  if (!top_part || !top_stabilizer || !root_stabilizer) return;
  const float dt = engine::Time::DeltaTime();
  const engine::Vec3 root = root_stabilizer->Position();
  // The clamp keeps a long step or a large mass from carrying the point past the root; a 0.02 s
  // step with mass 1 closes 6% of the gap.
  const float k1 = std::clamp(3.0f * dt * mass, 0.0f, 1.0f);
  stabPOS += (root - stabPOS) * k1;
  stabPOS += stabVEL * 10.0f * mass * dt;
  top_stabilizer->SetPosition(stabPOS);
  const engine::Vec3 lag = top_stabilizer->LocalPosition() - root_stabilizer->LocalPosition();
  top_part->SetLocalEulerAngles(engine::Vec3(lag.z * 6.0f * mass, 0.0f, lag.x * -6.0f * mass));
  const float k2 = std::clamp(5.0f * dt, 0.0f, 1.0f);
  // The root is read again: setting the trailing point may have moved it (a root under it).
  stabVEL += ((root_stabilizer->Position() - stabPOS) - stabVEL) * k2;
}

void body::DeclareFields(engine::data::FieldBuilder<body>& f) {
  f.Field("top_part", &body::top_part)
      .Field("top_stabilizer", &body::top_stabilizer)
      .Field("root_stabilizer", &body::root_stabilizer)
      .Field("mass", &body::mass);
}

}  // namespace game
