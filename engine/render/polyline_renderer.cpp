/*
 * Replaces the point list, raising the revision that makes PolylinePass rewrite the whole ribbon,
 * and joins or leaves the current draw lists.
 */
#include "engine/render/polyline_renderer.h"

namespace engine::render {

void PolylineRenderer::SetPoints(std::vector<Vec3> points) {
  _points = std::move(points);
  ++_revision;
}

void PolylineRenderer::OnEnable() {
  if (DrawLists* lists = DrawLists::Current()) lists->polylines.Add(*this);
}

void PolylineRenderer::OnDisable() {
  if (DrawLists* lists = DrawLists::Current()) lists->polylines.Remove(*this);
}

}  // namespace engine::render
