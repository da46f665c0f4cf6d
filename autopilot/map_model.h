#pragma once

#include "autopilot/footprint.h"
#include "autopilot/level_scan.h"

#include <optional>
#include <vector>

namespace autopilot {

/// What a top view of a level shows, in world x/z: the one model that LevelMap draws as a PNG or
/// as an SVG picture. The autopilot fills it from the level it read (FromScan); the level
/// generator fills it from a level it built, with the layers only it knows (bridges, islands,
/// trees, the route and the start).
struct MapModel {
  std::vector<Footprint> water;
  std::vector<Footprint> islands;
  std::vector<Footprint> ground;
  std::vector<Footprint> bridges;
  std::vector<Footprint> finish;
  std::vector<Footprint> obstacles;
  std::vector<engine::Vec2> trees;
  std::vector<engine::Vec2> diamonds;
  /// The line the level's author means the machine to drive along (dashed).
  std::vector<engine::Vec2> route;
  /// Where the machine went, oldest first.
  std::vector<engine::Vec2> path;
  std::optional<engine::Vec2> start;
  /// Where the level was lost.
  std::optional<engine::Vec2> loss;

  /// The level as the autopilot read it, with the path driven and where it was lost.
  static MapModel FromScan(const LevelScan& scan, const std::vector<engine::Vec2>& path,
                           std::optional<engine::Vec2> loss);
  /// A rectangle centred on centre, across units wide along x and along units long along z
  /// before it turns by heading degrees about the vertical (positive towards +x).
  static Footprint Box(engine::Vec2 centre, float across, float along, float heading);
};

}  // namespace autopilot
