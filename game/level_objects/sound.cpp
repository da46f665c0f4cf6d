/*
 * Ties each scene-file key of a sound to the member of the same name, leaving source unbound.
 */
#include "game/level_objects/sound.h"

#include "engine/data/field_codec.h"

namespace game {

void Sound::DeclareFields(engine::data::FieldBuilder<Sound>& f) {
  f.Field("name", &Sound::name)
      .Field("clip", &Sound::clip)
      .Field("loop", &Sound::loop)
      .Field("volume", &Sound::volume)
      .Field("pitch", &Sound::pitch);
}

}  // namespace game
