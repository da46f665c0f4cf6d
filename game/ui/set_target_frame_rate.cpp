/*
 * Passes a fixed target frame rate to the engine's time settings when the component awakes.
 */
#include "game/ui/set_target_frame_rate.h"

#include "engine/core/time.h"
#include "engine/data/field_codec.h"

namespace game {

void SetTargetFrameRate::Awake() { engine::Time::SetTargetFrameRate(kTargetFrameRate); }

void SetTargetFrameRate::DeclareFields(engine::data::FieldBuilder<SetTargetFrameRate>&) {}

}  // namespace game
