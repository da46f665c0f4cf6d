#pragma once

// A cargo run: a kinematic trunk (floor and four walls, one body) driven back and forth along a
// road at 6 units a second, with balls riding in it, over a level of static pieces: ground tiles,
// obstacles and diamonds (static triggers) every few units, a finish trigger at the end. Each step
// moves the trunk, steps the world and casts two rays down from the trunk, as the game's car does.
// The physics benchmarks time it; bench/godot/cargo_run runs it as a process of its own, to pair
// with the same scene built in Godot.

#include "engine/math/math.h"

#include <vector>

namespace engine {
class Engine;
class PhysicsWorld;
class Rigidbody;
class SceneObject;
}  // namespace engine

namespace bench {

/// What a cargo run is built with.
struct CargoRunOptions {
  /// Balls riding in the trunk.
  int balls = 13;
  /// Static pieces of the level: a third ground tiles, a third obstacles, a third diamonds.
  int levelObjects = 900;
  /// 0: the balls start on their grid; another seed moves each ball by up to a millimetre on each
  /// axis, so that repetitions sample how the balls may go instead of repeating one outcome.
  int jitterSeed = 0;
  /// Counts the contacts the balls begin and the entries into the triggers; the receivers add work
  /// of their own, so timed runs leave this off.
  bool countEvents = false;
};

/// The scene of a cargo run in an engine, and its step.
class CargoRunScene {
 public:
  /// Builds the scene in the engine, which must outlive this and have no physics world yet; the
  /// trunk stands at the start of the road with the balls placed in it, not yet settled.
  CargoRunScene(engine::Engine& engine, const CargoRunOptions& options);

  /// Steps the world steps times with the trunk standing, for the balls to come to rest.
  void Settle(int steps);
  /// One step: moves the trunk (back and forth over the first 40 units of the road, which every
  /// level size has), steps the world and casts the two rays.
  void Step();

  /// True while the ball lies inside the trunk's walls, between its floor and 2 units above.
  bool InTrunk(const engine::Rigidbody& ball) const;
  /// The balls inside the trunk now.
  int BallsInTrunk() const;
  /// Contacts by the balls' places alone: pairs of balls within a centimetre of touching, and
  /// balls lying on the trunk's floor.
  int Touching() const;

  /// The balls, in the order they were placed.
  const std::vector<engine::Rigidbody*>& Balls() const { return _balls; }
  /// The trunk's velocity along the road, units a second.
  float TrunkSpeed() const { return _speed; }
  /// Rays of the steps so far that hit something.
  int RayHits() const { return _rayHits; }
  /// Contacts the balls began so far (counted with countEvents only).
  int ContactsBegun() const { return _contactsBegun; }
  /// Colliders that entered a trigger so far (counted with countEvents only).
  int TriggersEntered() const { return _triggersEntered; }

 private:
  void BuildLevel(engine::Engine& engine, const CargoRunOptions& options);
  void BuildTrunk(engine::Engine& engine, const CargoRunOptions& options);

  engine::PhysicsWorld& _world;
  engine::Rigidbody* _trunkBody = nullptr;
  std::vector<engine::Rigidbody*> _balls;
  float _side = 0.0f;
  engine::Vec3 _position{0.0f, 0.6f, 2.0f};
  float _speed = 6.0f;
  int _rayHits = 0;
  int _contactsBegun = 0;
  int _triggersEntered = 0;
};

}  // namespace bench
