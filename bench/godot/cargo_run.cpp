// The cargo run of bench/physics/physics_bench.cpp (BM_CargoBalls) as a process of its own, the
// game's half of the pairing with the Godot 3 project in bench/godot/cargo: the same scene, a
// fixed number of steps, and the same line of JSON the Godot script prints.
//
//   cargo_run balls=13 level=900 steps=1800 [settle=100] [jitter=SEED] [probe=1]
//
// The CPU figure is this thread's (CLOCK_THREAD_CPUTIME_ID) over the measured steps: the trunk's
// move, the world's step and two raycasts each, as BM_CargoBalls times them. With probe=1 every
// ball and every trigger counts the contacts and entries that began, which the timed runs leave
// out (the receivers add work of their own).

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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace engine;

int g_contactsBegun = 0;
int g_triggersEntered = 0;

/// Counts the contacts its ball begins.
struct ContactCounter : Component {
  void OnCollisionEnter(const Collision& /*collision*/) override { ++g_contactsBegun; }
};

/// Counts the colliders that enter its trigger.
struct EntryCounter : Component {
  void OnTriggerEnter(Collider& /*other*/) override { ++g_triggersEntered; }
};

// Balls still in the trunk are counted every this many steps.
constexpr int kCheckEvery = 300;

struct Options {
  int balls = 13;
  int levelObjects = 900;
  int steps = 1500;
  int settle = 100;
  bool probe = false;
  int jitter = 0;
};

// With seed 0 the balls start on BM_CargoBalls' grid; another seed moves each ball by up to a
// millimetre on each axis, the same in the Godot script, so that repetitions sample how the
// balls may go instead of repeating one outcome.
float Jitter(int ball, int axis, int seed) {
  if (seed == 0) return 0.0f;
  int64_t h = (static_cast<int64_t>(ball) + 1) * 2654435761LL + (axis + 1) * 40503LL + seed * 97LL;
  return static_cast<float>(h % 2001 - 1000) * 1e-6f;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    size_t equals = argument.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "cargo_run: argument '%s' is not name=value\n", argv[i]);
      return false;
    }
    std::string name = argument.substr(0, equals);
    char* end = nullptr;
    long value = std::strtol(argument.c_str() + equals + 1, &end, 10);
    if (end == argument.c_str() + equals + 1 || *end != '\0' || value < 0 || value > 1000000) {
      std::fprintf(stderr, "cargo_run: '%s' needs a whole number from 0 to 1000000\n",
                   name.c_str());
      return false;
    }
    int number = static_cast<int>(value);
    if (name == "balls") {
      options.balls = number;
    } else if (name == "level") {
      options.levelObjects = number;
    } else if (name == "steps") {
      options.steps = std::max(number, 1);
    } else if (name == "settle") {
      options.settle = number;
    } else if (name == "jitter") {
      options.jitter = number;
    } else if (name == "probe") {
      options.probe = number != 0;
    } else {
      std::fprintf(stderr, "cargo_run: unknown argument '%s'\n", name.c_str());
      return false;
    }
  }
  return true;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The scene is BM_CargoBalls' CargoRun, piece for piece.
struct CargoRun {
  explicit CargoRun(const Options& options) : world(physics::Install(engine)) {
    for (int i = 0; i < options.levelObjects; ++i) {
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
          if (options.probe) object->AddComponent<EntryCounter>();
          break;
        }
      }
    }
    SceneObject* finish = engine.CreateObject("Finish");
    finish->GetTransform().SetPosition(Vec3(0.0f, 1.0f, 30.0f));
    auto* finishTrigger = finish->AddComponent<BoxCollider>();
    finishTrigger->SetSize(Vec3(8.0f, 2.0f, 1.0f));
    finishTrigger->SetIsTrigger(true);
    if (options.probe) finish->AddComponent<EntryCounter>();

    trunk = engine.CreateObject("Trunk");
    trunk->GetTransform().SetPosition(Vec3(0.0f, 0.6f, 2.0f));
    side = std::ceil(std::sqrt(static_cast<float>(options.balls) / 2.0f)) * 0.45f + 0.2f;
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
    trunkBody = trunk->AddComponent<Rigidbody>();
    trunkBody->SetIsKinematic(true);
    int perRow = std::max(1, static_cast<int>(side / 0.45f) - 1);
    for (int i = 0; i < options.balls; ++i) {
      SceneObject* ball = engine.CreateObject("Ball");
      float x = (static_cast<float>(i % perRow) - static_cast<float>(perRow - 1) * 0.5f) * 0.42f;
      float z =
          (static_cast<float>((i / perRow) % perRow) - static_cast<float>(perRow - 1) * 0.5f) *
          0.42f;
      float y = 0.3f + 0.42f * static_cast<float>(i / (perRow * perRow));
      Vec3 shift(Jitter(i, 0, options.jitter), Jitter(i, 1, options.jitter),
                 Jitter(i, 2, options.jitter));
      ball->GetTransform().SetPosition(Vec3(x, 0.6f + y, 2.0f + z) + shift);
      ball->AddComponent<SphereCollider>()->SetRadius(0.2f);
      Rigidbody* body = ball->AddComponent<Rigidbody>();
      body->SetMass(0.1f);
      if (options.probe) ball->AddComponent<ContactCounter>();
      balls.push_back(body);
    }
  }

  bool InTrunk(const Rigidbody& ball) const {
    Vec3 local = ball.GetTransform().Position() - position;
    return std::abs(local.x) < side * 0.5f && std::abs(local.z) < side * 0.5f && local.y > 0.0f &&
           local.y < 2.0f;
  }

  int BallsInTrunk() const {
    return static_cast<int>(std::count_if(balls.begin(), balls.end(),
                                          [&](const Rigidbody* ball) { return InTrunk(*ball); }));
  }

  // Contacts by the balls' places alone, the same count as the Godot script's: pairs of balls
  // within a centimetre of touching, and balls lying on the trunk's floor.
  int Touching() const {
    int touching = 0;
    for (size_t i = 0; i < balls.size(); ++i) {
      Vec3 a = balls[i]->GetTransform().Position();
      for (size_t j = i + 1; j < balls.size(); ++j) {
        if (glm::length(a - balls[j]->GetTransform().Position()) < 0.41f) ++touching;
      }
      if (InTrunk(*balls[i]) && a.y - position.y < 0.26f) ++touching;
    }
    return touching;
  }

  void Step() {
    if (position.z > 40.0f) speed = -6.0f;
    if (position.z < 4.0f) speed = 6.0f;
    position.z += speed * 0.02f;
    trunkBody->MovePosition(position);
    world.PhysicsStep(0.02f);
    RaycastHit hit;
    for (float dx : {-0.5f, 0.5f}) {
      if (Physics::Raycast(position + Vec3(dx, 0.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), 3.0f, hit)) {
        ++rayHits;
      }
    }
  }

  Engine engine;
  PhysicsWorld& world;
  SceneObject* trunk = nullptr;
  Rigidbody* trunkBody = nullptr;
  std::vector<Rigidbody*> balls;
  float side = 0.0f;
  Vec3 position{0.0f, 0.6f, 2.0f};
  float speed = 6.0f;
  int rayHits = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  CargoRun run(options);
  // The balls settle in the standing trunk.
  for (int i = 0; i < options.settle; ++i) run.world.PhysicsStep(0.02f);

  double cpuStart = ThreadCpuSeconds();
  auto wallStart = std::chrono::steady_clock::now();
  // Counted outside the timing, like the Godot script's count (which its timing includes).
  std::vector<int> inTrunkByStep;
  std::vector<int> touchingByStep;
  double uncounted = 0.0;
  for (int i = 0; i < options.steps; ++i) {
    if (i % kCheckEvery == 0) {
      double before = ThreadCpuSeconds();
      inTrunkByStep.push_back(run.BallsInTrunk());
      if (options.probe) touchingByStep.push_back(run.Touching());
      uncounted += ThreadCpuSeconds() - before;
    }
    run.Step();
  }
  double cpu = ThreadCpuSeconds() - cpuStart - uncounted;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  int inside = 0;
  double relativeSpeed = 0.0;
  Vec3 trunkVelocity(0.0f, 0.0f, run.speed);
  for (Rigidbody* ball : run.balls) {
    if (!run.InTrunk(*ball)) continue;
    ++inside;
    relativeSpeed += static_cast<double>(glm::length(ball->Velocity() - trunkVelocity));
  }
  auto list = [](const std::vector<int>& values) {
    std::string text;
    for (int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
  };
  std::printf(
      "{\"engine\":\"ours\",\"balls\":%d,\"level_objects\":%d,\"steps\":%d,"
      "\"cpu_us_per_step\":%.3f,\"wall_us_per_step\":%.3f,\"balls_in_trunk\":%d,"
      "\"in_trunk_by_step\":[%s],\"relative_speed_in_trunk\":%.4f,\"ray_hits\":%d",
      options.balls, options.levelObjects, options.steps, cpu * 1e6 / options.steps,
      wall * 1e6 / options.steps, inside, list(inTrunkByStep).c_str(),
      relativeSpeed / std::max(1, inside), run.rayHits);
  if (options.probe) {
    std::printf(",\"touching_by_step\":[%s],\"contacts_begun\":%d,\"areas_entered\":%d",
                list(touchingByStep).c_str(), g_contactsBegun, g_triggersEntered);
  }
  std::printf("}\n");
  return 0;
}
