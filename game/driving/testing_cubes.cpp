/*
 * Update samples the key into _go once a frame, and FixedUpdate applies the latest sample in every
 * physics step.
 */
#include "game/driving/testing_cubes.h"

#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"

namespace game {

void TestingCubes::Awake() { _rb = GetComponent<engine::Rigidbody>(); }

void TestingCubes::Update() { _go = engine::Input::GetKey(engine::Key::UpArrow); }

void TestingCubes::FixedUpdate() {
  if (!_go) return;
  engine::Rigidbody* rb = _rb.Get();
  if (rb == nullptr) return;
  // World z, whatever the object's rotation; a step of 0.02 s moves it 0.1 units.
  rb->MovePosition(GetTransform().Position() +
                   engine::Vec3(0.0f, 0.0f, 1.0f) * 5.0f * engine::Time::FixedDeltaTime());
}

void TestingCubes::DeclareFields(engine::data::FieldBuilder<TestingCubes>& /*f*/) {}

}  // namespace game
