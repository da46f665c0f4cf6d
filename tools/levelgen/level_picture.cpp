/*
 * Sorts the objects of a built scene into the lists of a flat map model in one pass, by name first
 * and then by template, with scene x and z as the map's two axes. The same pass grows a box around
 * the object positions, and that box sizes the single water rectangle added after the loop. The
 * route comes from the level itself, not from the scene.
 */
#include "level_picture.h"

#include <algorithm>
#include <string>

namespace levelgen {

using autopilot::MapModel;
using engine::Vec2;

autopilot::MapModel LevelPicture(const BuiltLevel& level) {
  MapModel model;
  bool water = false;
  Vec2 lo(-20.0f, -16.0f);
  Vec2 hi(20.0f, 0.0f);
  for (const auto& o : level.scene["objects"]) {
    const std::string name = o.value("name", "");
    // Only noted here: the water's rectangle needs the bounds of all the other objects.
    if (name == "Water") {
      water = true;
      continue;
    }
    if (!o.contains("position")) continue;
    const Vec2 at(o["position"][0].get<float>(), o["position"][2].get<float>());
    const float heading = o.contains("rotation") ? o["rotation"][1].get<float>() : 0.0f;
    // An object at (0, 100) stretches the bounds to at least x -8 to 8 and z up to 120.
    lo = glm::min(lo, at - Vec2(8.0f));
    hi = glm::max(hi, at + Vec2(8.0f, 20.0f));
    auto box = [&](float across, float along) { return MapModel::Box(at, across, along, heading); };
    const std::string kind = o.value("template", "");
    if (name.rfind("Island", 0) == 0) {
      const auto& size = o["components"][0]["mesh"]["size"];
      model.islands.push_back(box(size[0].get<float>(), size[2].get<float>()));
    } else if (kind == "Ground") {
      // Bridges share the Ground template, so only the name prefix tells them apart.
      auto& list = name.rfind("Bridge", 0) == 0 ? model.bridges : model.ground;
      list.push_back(box(o["scale"][0].get<float>(), o["scale"][2].get<float>()));
    } else if (kind == "TreePine" || kind == "TreeRound") {
      model.trees.push_back(at);
    } else if (kind == "Obstacle") {
      model.obstacles.push_back(box(3.0f, 0.4f));
    } else if (kind == "ObstacleWide") {
      model.obstacles.push_back(box(5.4f, 0.4f));
    } else if (kind == "ObstacleCone") {
      model.obstacles.push_back(box(0.6f, 0.6f));
    } else if (kind == "Diamond") {
      model.diamonds.push_back(at);
    } else if (kind == "FinishLine") {
      model.finish.push_back(box(6.0f, 1.0f));
    }
  }
  // The level lies in the water, which reaches past every side of the picture.
  if (water)
    model.water.push_back(
        MapModel::Box((lo + hi) * 0.5f, hi.x - lo.x + 12.0f, hi.y - lo.y + 12.0f, 0.0f));
  for (const GroundPoint& p : level.route) {
    model.route.emplace_back(static_cast<float>(p.x), static_cast<float>(p.z));
  }
  model.start = Vec2(0.0f);
  return model;
}

}  // namespace levelgen
