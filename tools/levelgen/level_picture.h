#pragma once

#include "autopilot/map_model.h"
#include "level_builder.h"

namespace levelgen {

/// The top view of a built level, for the map drawer the autopilot's maps use
/// (autopilot::LevelMap): the water, the ground and bridges, tree islands and trees, obstacles,
/// diamonds, the finish line, the route and the machine's start. For authors, to see a
/// description's layout without running the game.
autopilot::MapModel LevelPicture(const BuiltLevel& level);

}  // namespace levelgen
