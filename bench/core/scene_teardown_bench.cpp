// Load and unload of a scene of 100,000 objects through the scene files and the engine, in two
// shapes: flat (every object a root) and a tree (a thousand roots of a hundred objects each,
// nested three deep). Each object carries one component with a per-frame call, as level parts do.
//
// Run: build/bench/scene_teardown_bench  (the load and the unload are timed apart).

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class Spinner : public engine::Component {
 public:
  static void DeclareFields(engine::data::FieldBuilder<Spinner>& f) {
    f.Field("speed", &Spinner::speed);
  }
  void Update() override { angle += speed; }
  float speed = 1.0f;
  float angle = 0.0f;
};

// Builds from texts held in memory; "Empty" is the scene that replaces the big one.
class TextSource : public engine::SceneSource {
 public:
  TextSource() : _files("assets") {}
  bool HasScene(const std::string& name) const override { return name == "Big" || name == "Empty"; }
  std::optional<std::string> Build(const std::string& name, engine::Scene& scene) override {
    return _files.BuildFromText(name, name == "Big" ? big : std::string(R"({"objects": []})"),
                                scene);
  }
  std::string big;

 private:
  engine::data::SceneFiles _files;
};

std::string Object(const std::string& name, const std::string& children) {
  return R"({"name": ")" + name +
         R"(", "position": [1, 2, 3], "components": [{"type": "Spinner", "speed": 2}])" +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

// count objects: flat, or roots of a hundred (1 + 9 children of 10 grandchildren + 9 more).
std::string SceneText(int count, bool tree) {
  std::string objects;
  auto add = [&](const std::string& object) {
    if (!objects.empty()) objects += ",";
    objects += object;
  };
  if (!tree) {
    for (int i = 0; i < count; ++i) add(Object("o" + std::to_string(i), ""));
  } else {
    for (int r = 0; r < count / 100; ++r) {
      std::string children;
      for (int c = 0; c < 9; ++c) {
        std::string grandchildren;
        for (int g = 0; g < 10; ++g) {
          grandchildren += (g ? "," : "") + Object("g" + std::to_string(g), "");
        }
        children += (c ? "," : "") + Object("c" + std::to_string(c), grandchildren);
      }
      add(Object("r" + std::to_string(r), children));
    }
  }
  return R"({"objects": [)" + objects + "]}";
}

struct Fixture {
  explicit Fixture(int count, bool tree) {
    static bool registered = false;
    if (!registered) {
      engine::data::RegisterComponent<Spinner>("Spinner");
      registered = true;
    }
    source.big = SceneText(count, tree);
    engine.SetSceneSource(&source);
  }
  void Load(const char* name) {
    engine::SceneManager::LoadScene(name);
    engine.Frame(0.02);
  }
  TextSource source;
  testing_support::EngineHarness engine;
};

void BM_LoadScene(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    fixture.Load("Big");
    state.PauseTiming();
    fixture.Load("Empty");
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(state.range(0));
}

void BM_UnloadScene(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Load("Big");
    state.ResumeTiming();
    fixture.Load("Empty");
  }
  state.counters["objects"] = static_cast<double>(state.range(0));
}

// Args: objects, shape (0 flat, 1 tree).
BENCHMARK(BM_LoadScene)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadScene)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
