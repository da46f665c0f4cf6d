/*
 * Replaces a polyline's points and moves its revision on, so the renderer rebuilds the ribbon.
 */
#include "engine/render/polyline_renderer.h"

namespace engine::render {

void PolylineRenderer::SetPoints(std::vector<Vec3> points) {
  _points = std::move(points);
  ++_revision;
}

}  // namespace engine::render
