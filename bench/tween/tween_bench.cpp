// One frame of the tween system with 1,000 tweens running at once.

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_system.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace engine;

// Gives AnchoredMove a position to read and write through its two lambdas, without bringing in the
// interface module.
struct Component2D : Component {
  Vec2 anchoredPosition{0.0f};
};

// Each of the 250 rounds starts four tweens, 1,000 in all. They loop with -1 so that none drops
// out during the run; the shortest lasts only 0.25 s, and the tweens counter confirms the number.
void BM_TweenFrame1000(benchmark::State& state) {
  testing_support::EngineHarness engine;
  TweenSystem& system = tween::Install(engine.Get());
  std::vector<float> values(250, 0.0f);
  for (int i = 0; i < 250; ++i) {
    Transform& t = engine.CreateObject("Mover")->GetTransform();
    Tween::MovePosition(t, Vec3(static_cast<float>(i), 1.0f, 2.0f), 1.0f)
        .SetLoops(-1, LoopType::Yoyo);
    Transform& r = engine.CreateObject("Turner")->GetTransform();
    Tween::Rotate(r, Vec3(0.0f, 90.0f, 0.0f), 1.5f).SetLoops(-1, LoopType::Restart);
    auto* rect = engine.CreateObject("Rect")->AddComponent<Component2D>();
    Tween::AnchoredMove(
        rect, [rect] { return rect->anchoredPosition; },
        [rect](Vec2 p) { rect->anchoredPosition = p; }, Vec2(100.0f, 0.0f), 0.25f)
        .SetLoops(-1, LoopType::Yoyo)
        .SetEase(Ease::InOutSine);
    // The tween keeps this address, so values is sized in full beforehand and must not grow while
    // tweens run.
    float* value = &values[static_cast<size_t>(i)];
    Tween::Float(nullptr, 0.0f, 1.0f, 2.0f, [value](float v) { *value = v; })
        .SetLoops(-1, LoopType::Restart)
        .SetEase(Ease::Linear);
  }
  for (auto _ : state) {
    // Steps the tween system directly, so the rest of an engine frame is not timed.
    system.AfterRoutines(1.0f / 60.0f, 1.0f / 60.0f);
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["tweens"] = static_cast<double>(system.ActiveCount());
}
BENCHMARK(BM_TweenFrame1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
