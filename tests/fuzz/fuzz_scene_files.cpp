// Fuzz target: the scene and template loader. The input is a scene file, optionally followed by
// template files, each after a line "----"; the templates are named T0, T1, ... so that the
// scene can instance them ({"template": "T0"}). Each load must either build or fail with a
// message naming the file; nothing may crash, leak or run undefined behaviour.

#include "engine/core/scene.h"
#include "engine/data/component_registry.h"
#include "engine/data/scene_files.h"
#include "support/engine_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
enum class Mood { Calm, Angry };
}  // namespace

template <>
struct engine::data::EnumNames<Mood> {
  static constexpr bool defined = true;
  static const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {"Calm", "Angry"};
    return names;
  }
};

namespace {

// One component with a field of every kind the files can hold.
struct Part : engine::Component {
  static void DeclareFields(engine::data::FieldBuilder<Part>& f) {
    f.Field("speed", &Part::speed);
    f.Field("count", &Part::count);
    f.Field("big", &Part::big);
    f.Field("on", &Part::on);
    f.Field("label", &Part::label);
    f.Field("offset", &Part::offset);
    f.Field("turn", &Part::turn);
    f.Field("tint", &Part::tint);
    f.Field("mood", &Part::mood);
    f.Field("target", &Part::target);
    f.Field("path", &Part::path);
  }
  float speed = 0.0f;
  int count = 0;
  int64_t big = 0;
  bool on = false;
  std::string label;
  engine::Vec3 offset{0.0f};
  engine::Quat turn = engine::math::Identity();
  engine::Color tint;
  Mood mood = Mood::Calm;
  engine::Ref<engine::SceneObject> target;
  std::vector<engine::Vec2> path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    engine::data::RegisterComponent<Part>("Part");
    return true;
  }();
  (void)registered;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> files;
  const std::string separator = "\n----\n";
  size_t start = 0;
  while (true) {
    size_t at = input.find(separator, start);
    files.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  testing_support::EngineHarness engine;
  engine::data::SceneFiles sceneFiles("no-assets-folder");
  for (size_t i = 1; i < files.size(); ++i) {
    sceneFiles.AddTemplateText("T" + std::to_string(i - 1), files[i]);
  }
  engine::Scene scene("fuzz");
  std::optional<std::string> error = sceneFiles.BuildFromText("scenes/fuzz.json", files[0], scene);
  if (error && error->rfind("scenes/fuzz.json:", 0) != 0 && error->rfind("templates/", 0) != 0) {
    std::fprintf(stderr, "error names no file: %s\n", error->c_str());
    std::abort();
  }
  return 0;
}
