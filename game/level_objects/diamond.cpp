#include "game/level_objects/diamond.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "engine/platform/haptics.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/sound_cues.h"

namespace game {

void Diamond::OnTriggerEnter(engine::Collider& /*other*/) {
  // The diamond lives until the end of the frame; a second collider entering in the same step
  // must not pick it up again.
  if (_pickedUp) return;
  _pickedUp = true;
  PickUp(GetSceneObject(), _vfx.Get(), GetTransform().Position(), true);
  engine::Haptics::Light();
  SoundCues::Play(SoundCues::Cue::Pickup);
  LevelTally::AddDiamond();
}

void Diamond::DeclareFields(engine::data::FieldBuilder<Diamond>& f) {
  f.Field("_vfx", &Diamond::_vfx);
}

}  // namespace game
