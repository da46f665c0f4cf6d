// One physics step of a crowded scene: 200 dynamic boxes and spheres in a walled box, one trigger
// volume and 10 raycasts per step; and a cargo run (balls riding in a moving trunk over a level of
// static pieces and triggers) against the number of balls and the size of the level.

#include "cargo_run_scene.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace engine;

// Items stand on a grid of 1-unit cells, 20 by 10 cells a layer: one layer rests on the floor
// without touching its neighbours; two layers make a dense pile that keeps shifting.
struct Crowd {
  explicit Crowd(int layers) : world(physics::Install(engine.Get())) {
    auto wall = [&](const Vec3& position, const Vec3& size) {
      SceneObject* object = engine.CreateObject("Wall");
      object->GetTransform().SetPosition(position);
      object->AddComponent<BoxCollider>()->SetSize(size);
    };
    int columns = 20 / layers;
    float halfX = static_cast<float>(columns) * 0.5f;
    wall(Vec3(0.0f, -0.5f, 0.0f), Vec3(2.0f * halfX + 2.0f, 1.0f, 12.0f));
    wall(Vec3(-halfX - 0.5f, 3.0f, 0.0f), Vec3(1.0f, 6.0f, 12.0f));
    wall(Vec3(halfX + 0.5f, 3.0f, 0.0f), Vec3(1.0f, 6.0f, 12.0f));
    wall(Vec3(0.0f, 3.0f, -5.5f), Vec3(2.0f * halfX, 6.0f, 1.0f));
    wall(Vec3(0.0f, 3.0f, 5.5f), Vec3(2.0f * halfX, 6.0f, 1.0f));
    SceneObject* zone = engine.CreateObject("Zone");
    zone->GetTransform().SetPosition(Vec3(0.0f, 1.0f, 0.0f));
    auto* trigger = zone->AddComponent<BoxCollider>();
    trigger->SetSize(Vec3(4.0f, 2.0f, 4.0f));
    trigger->SetIsTrigger(true);
    for (int i = 0; i < 200; ++i) {
      SceneObject* object = engine.CreateObject("Item");
      int perLayer = 200 / layers;
      float x = -halfX + static_cast<float>((i % perLayer) % columns);
      float z = -5.0f + static_cast<float>((i % perLayer) / columns);
      float y = 0.4f + 0.9f * static_cast<float>(i / perLayer);
      object->GetTransform().SetPosition(Vec3(x + 0.5f, y, z + 0.5f));
      if (i % 2 == 0) {
        object->AddComponent<BoxCollider>()->SetSize(Vec3(0.8f));
      } else {
        object->AddComponent<SphereCollider>()->SetRadius(0.4f);
      }
      bodies.push_back(object->AddComponent<Rigidbody>());
    }
    // Let the pile come to rest.
    for (int i = 0; i < 300; ++i) world.PhysicsStep(0.02f);
  }

  int Raycasts() {
    int hits = 0;
    RaycastHit hit;
    for (int i = 0; i < 10; ++i) {
      float x = -4.5f + static_cast<float>(i);
      hits +=
          Physics::Raycast(Vec3(x, 10.0f, 0.3f), Vec3(0.0f, -1.0f, 0.0f), Physics::kInfinity, hit)
              ? 1
              : 0;
    }
    return hits;
  }

  testing_support::EngineHarness engine;
  PhysicsWorld& world;
  std::vector<Rigidbody*> bodies;
};

// The items at rest: bodies that came to rest fall asleep, as they would in a level.
void BM_PhysicsStepResting(benchmark::State& state) {
  Crowd crowd(1);
  for (auto _ : state) {
    crowd.world.PhysicsStep(0.02f);
    benchmark::DoNotOptimize(crowd.Raycasts());
  }
  int sleeping = 0;
  for (Rigidbody* body : crowd.bodies) sleeping += body->IsSleeping() ? 1 : 0;
  state.counters["bodies"] = static_cast<double>(crowd.world.BodyCount());
  state.counters["sleeping"] = sleeping;
}
BENCHMARK(BM_PhysicsStepResting)->Unit(benchmark::kMicrosecond);

// The same items kept awake: every body is simulated every step.
void BM_PhysicsStepAwake(benchmark::State& state) {
  Crowd crowd(1);
  for (auto _ : state) {
    for (Rigidbody* body : crowd.bodies) body->WakeUp();
    crowd.world.PhysicsStep(0.02f);
    benchmark::DoNotOptimize(crowd.Raycasts());
  }
}
BENCHMARK(BM_PhysicsStepAwake)->Unit(benchmark::kMicrosecond);

// Two layers stacked into a dense pile, kept awake: about three contacts a body.
void BM_PhysicsStepPile(benchmark::State& state) {
  Crowd crowd(2);
  for (auto _ : state) {
    for (Rigidbody* body : crowd.bodies) body->WakeUp();
    crowd.world.PhysicsStep(0.02f);
    benchmark::DoNotOptimize(crowd.Raycasts());
  }
}
BENCHMARK(BM_PhysicsStepPile)->Unit(benchmark::kMicrosecond);

// A whole frame of the engine with one physics step, for the loop's own share.
void BM_EngineFrameWithPhysics(benchmark::State& state) {
  Crowd crowd(1);
  for (auto _ : state) {
    for (Rigidbody* body : crowd.bodies) body->WakeUp();
    crowd.engine.Frame(0.02);
    benchmark::DoNotOptimize(crowd.Raycasts());
  }
}
BENCHMARK(BM_EngineFrameWithPhysics)->Unit(benchmark::kMicrosecond);

// The 90th percentile of the repetitions, printed beside the median.
double P90(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) return 0.0;
  double at = 0.9 * static_cast<double>(sorted.size() - 1);
  size_t low = static_cast<size_t>(at);
  size_t high = std::min(low + 1, sorted.size() - 1);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

// The cargo run of cargo_run_scene.h, its balls settled in the standing trunk.
struct CargoRun {
  CargoRun(int balls, int levelObjects) : scene(engine.Get(), Options(balls, levelObjects)) {
    scene.Settle(100);
  }

  static bench::CargoRunOptions Options(int balls, int levelObjects) {
    bench::CargoRunOptions options;
    options.balls = balls;
    options.levelObjects = levelObjects;
    return options;
  }

  testing_support::EngineHarness engine;
  bench::CargoRunScene scene;
};

// The cost of a step against the number of balls riding, over a level of 900 objects: the
// balls' contacts with each other and the trunk are the work; the level should add nothing.
void BM_CargoBalls(benchmark::State& state) {
  CargoRun run(static_cast<int>(state.range(0)), 900);
  for (auto _ : state) run.scene.Step();
  state.counters["balls"] = static_cast<double>(state.range(0));
  state.counters["us_per_ball"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CargoBalls)
    ->Arg(13)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p90", P90);

// The cost of a step against the size of the level, 13 balls riding: what stands still should
// cost nothing per step (88 objects is Level1's size, 2,109 a long generated level).
void BM_CargoLevelSize(benchmark::State& state) {
  CargoRun run(13, static_cast<int>(state.range(0)));
  for (auto _ : state) run.scene.Step();
  state.counters["level_objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CargoLevelSize)
    ->Arg(88)
    ->Arg(2109)
    ->Arg(6000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p90", P90);

}  // namespace

BENCHMARK_MAIN();
