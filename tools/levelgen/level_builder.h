#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace levelgen {

/// A point on the ground plane: x across, z along the level.
struct GroundPoint {
  /// Across the level, units.
  double x = 0.0;
  /// Along the level, units.
  double z = 0.0;
};

/// What one level description turns into: the scene file's content and the line that the level's
/// author means the machine to drive along.
struct BuiltLevel {
  /// The scene's name.
  std::string name;
  /// The scene file's content: {"objects": [...]}.
  nlohmann::ordered_json scene;
  /// The route, from the machine's start to past the finish.
  std::vector<GroundPoint> route;
};

/// Turns a level description (the compact form of tools/levels/*.json, see docs/levels.md) into
/// the scene file's objects. The same description always gives the same bytes: trees are placed
/// by a generator seeded from the level's name. Throws std::runtime_error naming the section and
/// the field when the description is wrong.
BuiltLevel BuildLevel(const nlohmann::json& description);

}  // namespace levelgen
