#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "engine/render/draw_lists.h"

namespace engine::render {

/// A ribbon through world-space points, lying flat on the ground (its width runs across the
/// direction of travel in the horizontal plane). The points are in world space whatever the
/// object's transform or parent, so re-parenting never moves the line. Appending is O(1)
/// amortized: the renderer uploads only the new points (and the joint before them).
class PolylineRenderer : public Component {
 public:
  static void DeclareFields(data::FieldBuilder<PolylineRenderer>& f) {
    f.Field("points", &PolylineRenderer::_points)
        .Field("width", &PolylineRenderer::width)
        .Field("color", &PolylineRenderer::color)
        .Field("lit", &PolylineRenderer::lit)
        .Field("heightOffset", &PolylineRenderer::heightOffset);
  }

  /// Appends a world-space point.
  void AddPoint(const Vec3& point) { _points.push_back(point); }
  /// Replaces every point (the whole line is uploaded again).
  void SetPoints(std::vector<Vec3> points);
  /// Removes every point.
  void Clear() { SetPoints({}); }
  /// The points, in world space.
  const std::vector<Vec3>& Points() const { return _points; }
  /// Number of points.
  size_t PointCount() const { return _points.size(); }
  /// Counts replacements of the points (SetPoints, Clear); appends leave it as it is.
  uint64_t Revision() const { return _revision; }

  /// Full width of the ribbon in metres.
  float width = 1.0f;
  Color color{0.25f, 0.25f, 0.28f, 1.0f};
  /// True shades with the light and shadows.
  bool lit = true;
  /// Lift above the points, against flicker with the ground under them, in metres.
  float heightOffset = 0.02f;

  /// Joins the renderer's list of what it draws.
  void OnEnable() override;
  /// Leaves the renderer's list.
  void OnDisable() override;

 private:
  template <class>
  friend class DrawList;
  DrawSlot _drawSlot;
  std::vector<Vec3> _points;
  uint64_t _revision = 0;
};

}  // namespace engine::render
