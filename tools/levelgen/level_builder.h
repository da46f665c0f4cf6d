#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace levelgen {

/// A point on the ground plane: x across, z along the level.
struct GroundPoint {
  double x = 0.0;
  double z = 0.0;
};

/// What one level description turns into: the scene file's content and the line that the level's
/// author means the machine to drive along.
struct BuiltLevel {
  std::string name;
  nlohmann::ordered_json scene;
  std::vector<GroundPoint> route;
};

/// Turns a level description (the compact form of tools/levels/*.json, see docs/levels.md) into
/// the scene file's objects. The same description always gives the same bytes: trees are placed
/// by a generator seeded from the level's name. Throws std::runtime_error naming the section and
/// the field when the description is wrong.
BuiltLevel BuildLevel(const nlohmann::json& description);

}  // namespace levelgen
