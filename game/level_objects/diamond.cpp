#include "game/level_objects/diamond.h"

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

}  // namespace game
