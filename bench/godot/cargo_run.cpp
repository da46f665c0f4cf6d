// The cargo run of bench/physics/cargo_run_scene.h (timed by physics_bench's BM_CargoBalls) as a
// process of its own, the game's half of the pairing with the Godot 3 project in
// bench/godot/cargo: the same scene, a fixed number of steps, and the same line of JSON the Godot
// script prints.
//
//   cargo_run balls=13 level=900 steps=1800 [settle=100] [jitter=SEED] [probe=1]
//
// The CPU figure is this thread's (CLOCK_THREAD_CPUTIME_ID) over the measured steps: the trunk's
// move, the world's step and two raycasts each, as BM_CargoBalls times them. With probe=1 every
// ball and every trigger counts the contacts and entries that began, which the timed runs leave
// out (the receivers add work of their own).

#include "cargo_run_scene.h"

#include "engine/core/engine.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Balls still in the trunk are counted every this many steps.
constexpr int kCheckEvery = 300;

struct Options {
  bench::CargoRunOptions scene;
  int steps = 1500;
  int settle = 100;
};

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
      options.scene.balls = number;
    } else if (name == "level") {
      options.scene.levelObjects = number;
    } else if (name == "steps") {
      options.steps = std::max(number, 1);
    } else if (name == "settle") {
      options.settle = number;
    } else if (name == "jitter") {
      options.scene.jitterSeed = number;
    } else if (name == "probe") {
      options.scene.countEvents = number != 0;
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  Engine engine;
  bench::CargoRunScene run(engine, options.scene);
  run.Settle(options.settle);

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
      if (options.scene.countEvents) touchingByStep.push_back(run.Touching());
      uncounted += ThreadCpuSeconds() - before;
    }
    run.Step();
  }
  double cpu = ThreadCpuSeconds() - cpuStart - uncounted;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  int inside = 0;
  double relativeSpeed = 0.0;
  Vec3 trunkVelocity(0.0f, 0.0f, run.TrunkSpeed());
  for (Rigidbody* ball : run.Balls()) {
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
      options.scene.balls, options.scene.levelObjects, options.steps, cpu * 1e6 / options.steps,
      wall * 1e6 / options.steps, inside, list(inTrunkByStep).c_str(),
      relativeSpeed / std::max(1, inside), run.RayHits());
  if (options.scene.countEvents) {
    std::printf(",\"touching_by_step\":[%s],\"contacts_begun\":%d,\"areas_entered\":%d",
                list(touchingByStep).c_str(), run.ContactsBegun(), run.TriggersEntered());
  }
  std::printf("}\n");
  return 0;
}
