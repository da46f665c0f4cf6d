#include "game/level_objects/cargo_chooser.h"

#include "engine/base/random.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"

namespace game {

void CargoChooser::Awake() { Init(); }

void CargoChooser::Init() {
  for (auto& variant : _cargo) {
    if (variant) variant->SetActive(false);
  }
  // With no variants there is nothing to draw from: the car simply drives empty.
  if (_cargo.empty()) return;
  const int index = engine::Random::Range(0, static_cast<int>(_cargo.size()));
  if (auto& chosen = _cargo[static_cast<size_t>(index)]) chosen->SetActive(true);
}

void CargoChooser::DeclareFields(engine::data::FieldBuilder<CargoChooser>& f) {
  f.Field("_cargo", &CargoChooser::_cargo);
}

}  // namespace game
