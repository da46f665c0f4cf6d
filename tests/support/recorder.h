#pragma once

// A component that writes every lifecycle call it gets into a shared journal, so tests can check
// the order of calls across objects.

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/component_registry.h"
#include "engine/math/math.h"

#include <string>
#include <vector>

namespace testing_support {

/// The calls seen so far, as "label.Call".
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

/// Entries of the journal that start with prefix.
inline std::vector<std::string> JournalOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& entry : Journal()) {
    if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
  }
  return out;
}

/// Records its lifecycle calls under its label.
class Recorder : public engine::Component {
 public:
  static void DeclareFields(engine::data::FieldBuilder<Recorder>& f) {
    f.Field("label", &Recorder::label)
        .Field("other", &Recorder::other)
        .Field("otherObject", &Recorder::otherObject)
        .Field("others", &Recorder::others)
        .Field("speed", &Recorder::speed)
        .Field("count", &Recorder::count)
        .Field("flag", &Recorder::flag)
        .Field("offset", &Recorder::offset)
        .Field("tint", &Recorder::tint);
  }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    ++updates;
    if (recordFrames) Note("Update");
  }
  void FixedUpdate() override {
    ++fixedUpdates;
    if (recordFrames) Note("FixedUpdate");
  }
  void LateUpdate() override {
    if (recordFrames) Note("LateUpdate");
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

  void Note(const char* call) { Journal().push_back(label + "." + call); }

  std::string label = "R";
  engine::Ref<Recorder> other;
  engine::Ref<engine::SceneObject> otherObject;
  std::vector<engine::Ref<Recorder>> others;
  float speed = 1.5f;
  int count = 3;
  bool flag = false;
  engine::Vec3 offset{0.0f, 1.0f, 0.0f};
  engine::Color tint{};
  bool recordFrames = true;
  int updates = 0;
  int fixedUpdates = 0;
};

/// Registers the test components for scene files (idempotent).
inline void RegisterTestComponents() { engine::data::RegisterComponent<Recorder>("Recorder"); }

}  // namespace testing_support
