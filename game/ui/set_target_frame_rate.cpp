/*
 * Applies the class's frame-rate constant to the engine from Awake.
 */
#include "game/ui/set_target_frame_rate.h"

#include "engine/core/time.h"

namespace game {

void SetTargetFrameRate::Awake() { engine::Time::SetTargetFrameRate(kTargetFrameRate); }

}  // namespace game
