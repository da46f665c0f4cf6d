/*
 * Builds a level of static pieces and a kinematic, open-topped trunk holding balls, then drives
 * the trunk along z and checks the balls against it. The constructor installs physics before it
 * builds the level and the trunk, and Settle lets the balls drop before Step starts the drive.
 * _position is the trunk's commanded place, shared by Step, InTrunk and Touching, so these do not
 * read the body back. The event counters write through pointers into the scene object, which must
 * keep its address while events can still arrive.
 */
#include "cargo_run_scene.h"

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bench {

namespace {

using namespace engine;

/// Counts the contacts its ball begins.
struct ContactCounter : Component {
  void OnCollisionEnter(const Collision& /*collision*/) override { ++*count; }
  int* count = nullptr;
};

/// Counts the colliders that enter its trigger.
struct EntryCounter : Component {
  void OnTriggerEnter(Collider& /*other*/) override { ++*count; }
  int* count = nullptr;
};

// The Godot script moves its balls by the same offsets for the same seed.
float Jitter(int ball, int axis, int seed) {
  if (seed == 0) return 0.0f;
  // 64-bit arithmetic, as the product passes 32 bits. Ball 0, axis 0, seed 1 gives 2654476361,
  // whose remainder by 2001 is 1787, so the offset is 0.000787.
  int64_t h = (static_cast<int64_t>(ball) + 1) * 2654435761LL + (axis + 1) * 40503LL + seed * 97LL;
  return static_cast<float>(h % 2001 - 1000) * 1e-6f;
}

}  // namespace

CargoRunScene::CargoRunScene(Engine& engine, const CargoRunOptions& options)
    : _world(physics::Install(engine)) {
  BuildLevel(engine, options);
  BuildTrunk(engine, options);
}

void CargoRunScene::BuildLevel(Engine& engine, const CargoRunOptions& options) {
  for (int i = 0; i < options.levelObjects; ++i) {
    // Three consecutive pieces share a row, and rows are as far apart as a tile is long, so the
    // ground has no gaps.
    float z = static_cast<float>(i / 3) * 1.5f;
    SceneObject* object = engine.CreateObject("Level");
    switch (i % 3) {
      case 0:
        object->GetTransform().SetPosition(Vec3(0.0f, -0.5f, z));
        object->AddComponent<BoxCollider>()->SetSize(Vec3(8.0f, 1.0f, 1.5f));
        break;
      case 1:
        object->GetTransform().SetPosition(Vec3((i / 3) % 2 == 0 ? -6.0f : 6.0f, 0.5f, z));
        object->AddComponent<BoxCollider>()->SetSize(Vec3(1.0f));
        break;
      default: {
        object->GetTransform().SetPosition(Vec3(0.0f, 1.0f, z));
        auto* diamond = object->AddComponent<SphereCollider>();
        diamond->SetRadius(0.3f);
        diamond->SetIsTrigger(true);
        if (options.countEvents) object->AddComponent<EntryCounter>()->count = &_triggersEntered;
        break;
      }
    }
  }
  SceneObject* finish = engine.CreateObject("Finish");
  // Fixed at z 30 whatever the level size, so the trunk's run between 4 and 40 crosses it both
  // ways.
  finish->GetTransform().SetPosition(Vec3(0.0f, 1.0f, 30.0f));
  auto* finishTrigger = finish->AddComponent<BoxCollider>();
  finishTrigger->SetSize(Vec3(8.0f, 2.0f, 1.0f));
  finishTrigger->SetIsTrigger(true);
  if (options.countEvents) finish->AddComponent<EntryCounter>()->count = &_triggersEntered;
}

void CargoRunScene::BuildTrunk(Engine& engine, const CargoRunOptions& options) {
  // Wide enough for the balls to lie in a few layers.
  SceneObject* trunk = engine.CreateObject("Trunk");
  trunk->GetTransform().SetPosition(_position);
  // 13 balls: the root of 6.5 rounds up to 3, so the side is 1.55. InTrunk uses the same width.
  _side = std::ceil(std::sqrt(static_cast<float>(options.balls) / 2.0f)) * 0.45f + 0.2f;
  float side = _side;
  auto part = [&](const Vec3& center, const Vec3& size) {
    SceneObject* piece = engine.CreateObject("TrunkPart");
    piece->GetTransform().SetParent(&trunk->GetTransform(), false);
    piece->GetTransform().SetLocalPosition(center);
    piece->AddComponent<BoxCollider>()->SetSize(size);
  };
  part(Vec3(0.0f), Vec3(side, 0.1f, side));
  part(Vec3(-side * 0.5f, 0.6f, 0.0f), Vec3(0.1f, 1.2f, side));
  part(Vec3(side * 0.5f, 0.6f, 0.0f), Vec3(0.1f, 1.2f, side));
  part(Vec3(0.0f, 0.6f, -side * 0.5f), Vec3(side, 1.2f, 0.1f));
  part(Vec3(0.0f, 0.6f, side * 0.5f), Vec3(side, 1.2f, 0.1f));
  _trunkBody = trunk->AddComponent<Rigidbody>();
  _trunkBody->SetIsKinematic(true);

  // A side of 1.55 gives 2 balls a row, 4 a layer, so 13 balls start in 4 layers.
  int perRow = std::max(1, static_cast<int>(side / 0.45f) - 1);
  for (int i = 0; i < options.balls; ++i) {
    SceneObject* ball = engine.CreateObject("Ball");
    // Centres 0.42 apart leave 0.02 between balls of radius 0.2, more than the jitter can close.
    float x = (static_cast<float>(i % perRow) - static_cast<float>(perRow - 1) * 0.5f) * 0.42f;
    float z =
        (static_cast<float>((i / perRow) % perRow) - static_cast<float>(perRow - 1) * 0.5f) * 0.42f;
    float y = 0.3f + 0.42f * static_cast<float>(i / (perRow * perRow));
    Vec3 shift(Jitter(i, 0, options.jitterSeed), Jitter(i, 1, options.jitterSeed),
               Jitter(i, 2, options.jitterSeed));
    // 0.6 and 2.0 repeat the starting _position, so change them together.
    ball->GetTransform().SetPosition(Vec3(x, 0.6f + y, 2.0f + z) + shift);
    ball->AddComponent<SphereCollider>()->SetRadius(0.2f);
    Rigidbody* body = ball->AddComponent<Rigidbody>();
    body->SetMass(0.1f);
    if (options.countEvents) ball->AddComponent<ContactCounter>()->count = &_contactsBegun;
    _balls.push_back(body);
  }
}

void CargoRunScene::Settle(int steps) {
  for (int i = 0; i < steps; ++i) _world.PhysicsStep(0.02f);
}

void CargoRunScene::Step() {
  // Between the two limits the speed keeps its sign. The test comes before the move, so the trunk
  // overshoots a limit by up to one step of 0.12 before it turns.
  if (_position.z > 40.0f) _speed = -6.0f;
  if (_position.z < 4.0f) _speed = 6.0f;
  _position.z += _speed * 0.02f;
  _trunkBody->MovePosition(_position);
  _world.PhysicsStep(0.02f);
  RaycastHit hit;
  for (float dx : {-0.5f, 0.5f}) {
    // The ground's top is at y 0, 0.6 below the ray's start and well within its reach of 3.
    if (Physics::Raycast(_position + Vec3(dx, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), 3.0f, hit)) {
      ++_rayHits;
    }
  }
}

bool CargoRunScene::InTrunk(const Rigidbody& ball) const {
  // A plain difference is enough because the trunk never turns; only the ball's centre is tested.
  Vec3 local = ball.GetTransform().Position() - _position;
  return std::abs(local.x) < _side * 0.5f && std::abs(local.z) < _side * 0.5f && local.y > 0.0f &&
         local.y < 2.0f;
}

int CargoRunScene::BallsInTrunk() const {
  return static_cast<int>(std::count_if(_balls.begin(), _balls.end(),
                                        [&](const Rigidbody* ball) { return InTrunk(*ball); }));
}

int CargoRunScene::Touching() const {
  int touching = 0;
  for (size_t i = 0; i < _balls.size(); ++i) {
    Vec3 a = _balls[i]->GetTransform().Position();
    for (size_t j = i + 1; j < _balls.size(); ++j) {
      if (glm::length(a - _balls[j]->GetTransform().Position()) < 0.41f) ++touching;
    }
    // The floor's top is 0.05 above _position, so a resting ball's centre is at 0.25, plus 0.01 of
    // tolerance.
    if (InTrunk(*_balls[i]) && a.y - _position.y < 0.26f) ++touching;
  }
  return touching;
}

}  // namespace bench
