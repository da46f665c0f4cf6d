// Cost of the frame loop per component call: 10,000 components that each have a per-frame and a
// per-step call, driven at one physics step per frame.

#include "engine/core/time.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

namespace {

class Ticker : public engine::Component {
 public:
  void Update() override { value += engine::Time::DeltaTime(); }
  void FixedUpdate() override { value -= 0.5f * engine::Time::DeltaTime(); }
  float value = 0.0f;
};

void BM_FrameLoopPerComponentCall(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testing_support::EngineHarness engine;
  // A hundred objects of a hundred components each, like a level of many small parts.
  for (int o = 0; o < count / 100; ++o) {
    engine::SceneObject* object = engine.CreateObject("object");
    for (int c = 0; c < 100; ++c) object->AddComponent<Ticker>();
  }
  engine.Frame(0.02);  // Start calls out of the way
  for (auto _ : state) {
    engine.Frame(0.02);  // exactly one physics step: two calls per component
  }
  const double calls = 2.0 * count;
  state.counters["calls_per_frame"] = calls;
  state.counters["ns_per_call"] =
      benchmark::Counter(calls * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);  // shown as time per call
}

BENCHMARK(BM_FrameLoopPerComponentCall)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StartRoutineAndResume(benchmark::State& state) {
  struct Host : engine::Component {
    engine::Routine Wait() {
      co_await engine::WaitForFrame();
      ++done;
    }
    int done = 0;
  };
  testing_support::EngineHarness engine;
  auto* host = engine.CreateObject("host")->AddComponent<Host>();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) host->StartRoutine(host->Wait());
    engine.Frame(0.02);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_StartRoutineAndResume)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
