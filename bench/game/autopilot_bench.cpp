// The autopilot's figures: what reading a level into its grid, building the cost-to-go field
// and one steering decision cost, on a level of the usual size (a field 12 wide and 160 long
// with a slalom of barriers). The whole --verify run is timed by bench/game/verify_wall_time.sh.

#include "autopilot/autopilot_planner.h"
#include "autopilot/level_grid.h"
#include "autopilot/level_scan.h"

#include <benchmark/benchmark.h>

namespace {

using autopilot::Footprint;
using engine::Vec2;

Footprint Rect(float x0, float z0, float x1, float z1, float minY, float maxY) {
  Footprint f;
  f.corners = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  f.minY = minY;
  f.maxY = maxY;
  f.UpdateBounds();
  return f;
}

autopilot::LevelScan Slalom() {
  autopilot::LevelScan scan;
  scan.ground.push_back(Rect(-6, -14, 6, 146, -1.0f, 0.0f));
  for (int i = 0; i < 10; ++i) {
    const float z = 20.0f + 10.0f * static_cast<float>(i);
    const float x = i % 2 == 0 ? -2.4f : 2.4f;
    scan.obstacles.push_back(Rect(x - 2.7f, z, x + 2.7f, z + 0.4f, 0.0f, 1.3f));
  }
  scan.finish.push_back(Rect(-3, 130, 3, 131, 0.0f, 3.0f));
  return scan;
}

void BM_LevelGridBuild(benchmark::State& state) {
  const autopilot::LevelScan scan = Slalom();
  for (auto _ : state) {
    autopilot::LevelGrid grid = autopilot::LevelGrid::Build(scan, 1.0f, 0.2f, 0.8f);
    benchmark::DoNotOptimize(grid.Nx());
  }
}
BENCHMARK(BM_LevelGridBuild)->Unit(benchmark::kMillisecond);

void BM_PlannerCostField(benchmark::State& state) {
  const autopilot::LevelGrid grid = autopilot::LevelGrid::Build(Slalom(), 1.0f, 0.2f, 0.8f);
  for (auto _ : state) {
    autopilot::AutopilotPlanner planner;
    planner.SetGrid(grid, Vec2(0, 0));
    benchmark::DoNotOptimize(planner.CostToGo(0));
  }
}
BENCHMARK(BM_PlannerCostField)->Unit(benchmark::kMillisecond);

void BM_PlannerDecide(benchmark::State& state) {
  autopilot::AutopilotPlanner planner;
  planner.SetGrid(autopilot::LevelGrid::Build(Slalom(), 1.0f, 0.2f, 0.8f), Vec2(0, 0));
  autopilot::MachineState machine;
  machine.position = Vec2(0, 12);
  machine.speed = 5.0f;
  for (auto _ : state) benchmark::DoNotOptimize(planner.Decide(machine, {}));
}
BENCHMARK(BM_PlannerDecide)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
