/*
 * Makes a level object ready to be hit and passes its hits on to the car. Start sees to a collider
 * and the layer, and OnCollisionEnter then looks for a CarCollision on the other object and calls
 * it.
 */
#include "game/driving/obstacle.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/data/project.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/mesh_collider.h"
#include "game/driving/car_collision.h"

namespace game {

void Obstacle::Start() {
  engine::SceneObject& object = GetSceneObject();
  if (object.GetComponent<engine::Collider>() == nullptr) {
    object.AddComponent<engine::MeshCollider>();
  }
  const int layer = engine::data::Project::Current().NameToLayer("Obstacles");
  // A negative index means the project lacks the layer: the object keeps the one it has, and a
  // collider added above stays.
  if (layer < 0) {
    engine::Log::Error("[driving] Obstacle '" + object.Path() +
                       "': the project has no layer named \"Obstacles\"");
    return;
  }
  if (object.Layer() != layer) {
    object.SetLayer(layer);
  }
}

void Obstacle::OnCollisionEnter(const engine::Collision& collision) {
  engine::SceneObject* other = collision.sceneObject.Get();
  if (other == nullptr) {
    return;
  }
  if (CarCollision* car = other->GetComponent<CarCollision>()) {
    car->Collision();
  }
}

void Obstacle::DeclareFields(engine::data::FieldBuilder<Obstacle>&) {}

}  // namespace game
