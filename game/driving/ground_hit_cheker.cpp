#include "game/driving/ground_hit_cheker.h"

#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/data/project.h"

namespace game {

void GroundHitCheker::Awake() {
  // Only "Ground" counts: every drivable surface of a level sits on that layer, so a ray that
  // meets nothing but scenery or obstacles below the object still finds a fall.
  _layerMask = engine::data::Project::Current().GetMask({"Ground"});
}

bool GroundHitCheker::IsOnGround(const engine::Vec3& dir) {
  const engine::Transform& transform = GetTransform();
  const engine::Vec3 origin = transform.Position();
  const engine::Vec3 direction = transform.TransformDirection(dir);
  _hit = engine::RaycastHit{};
  return engine::Physics::Raycast(origin, direction, engine::Physics::kInfinity, _hit, _layerMask);
}

void GroundHitCheker::DeclareFields(engine::data::FieldBuilder<GroundHitCheker>&) {}

}  // namespace game
