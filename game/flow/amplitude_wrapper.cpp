/*
 * Formats an event's name and its number into one info line of the log.
 */
#include "game/flow/amplitude_wrapper.h"

#include "engine/base/log.h"
#include "game/toolkit/enum_helpers.h"

#include <string>

namespace game {

void AmplitudeWrapper::Track(TrackID aId, int aValue) {
  engine::Log::Info("TrackEvent: <b>" + EnumName(aId) + "</b> (" + std::to_string(aValue) + ")");
}

}  // namespace game
