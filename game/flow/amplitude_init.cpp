/*
 * Declares an empty field set, so scene data fills nothing here.
 */
#include "game/flow/amplitude_init.h"

#include "engine/data/field_codec.h"

namespace game {

void AmplitudeInit::DeclareFields(engine::data::FieldBuilder<AmplitudeInit>&) {}

}  // namespace game
