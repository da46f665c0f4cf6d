#include "engine/render/polyline_renderer.h"

#include "engine/data/field_codec.h"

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

void PolylineRenderer::DeclareFields(data::FieldBuilder<PolylineRenderer>& f) {
  f.Field("points", &PolylineRenderer::_points)
      .Field("width", &PolylineRenderer::width)
      .Field("color", &PolylineRenderer::color)
      .Field("lit", &PolylineRenderer::lit)
      .Field("heightOffset", &PolylineRenderer::heightOffset);
}

}  // namespace engine::render
