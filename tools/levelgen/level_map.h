#pragma once

#include "level_builder.h"

#include <string>

namespace levelgen {

/// A top view of a built level as an SVG picture: water, ground and bridges, tree islands,
/// obstacles, diamonds, the finish and the route, with the start at the bottom. For authors, to
/// see a description's layout without running the game.
std::string LevelMapSvg(const BuiltLevel& level);

}  // namespace levelgen
