/*
 * Supplies the map with its shapes in two ways: by copying the layers a level scan holds, and by
 * building turned rectangles as footprints.
 */
#include "autopilot/map_model.h"

#include "engine/math/math.h"

#include <cmath>

namespace autopilot {

using engine::Vec2;

// Islands, bridges, trees, route and start stay empty, because a scan has no such layers.
MapModel MapModel::FromScan(const LevelScan& scan, const std::vector<Vec2>& path,
                            std::optional<Vec2> loss) {
  MapModel model;
  model.water = scan.water;
  model.ground = scan.ground;
  model.finish = scan.finish;
  model.obstacles = scan.obstacles;
  model.diamonds = scan.diamonds;
  model.path = path;
  model.loss = loss;
  return model;
}

Footprint MapModel::Box(Vec2 centre, float across, float along, float heading) {
  const float h = heading * engine::math::Pi / 180.0f;
  // The box's own x (across) and z (along) axes in the world, turned about +y.
  const Vec2 ax(std::cos(h), -std::sin(h));
  // At heading 90 az is (1, 0) and ax is (0, -1), so the length now runs along +x.
  const Vec2 az(std::sin(h), std::cos(h));
  Footprint f;
  for (const Vec2 corner : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)}) {
    f.corners.push_back(centre + ax * (corner.x * across * 0.5f) + az * (corner.y * along * 0.5f));
  }
  f.UpdateBounds();
  return f;
}

}  // namespace autopilot
