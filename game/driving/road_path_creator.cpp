#include "game/driving/road_path_creator.h"

#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/render/polyline_renderer.h"

namespace game {

bool RoadPathCreator::HasLines() {
  return _check.Present(_lineRenderer, *this, "RoadPathCreator", "_lineRenderer") &&
         _check.Present(_startLineRenderer, *this, "RoadPathCreator", "_startLineRenderer");
}

void RoadPathCreator::Awake() {
  if (!HasLines()) {
    return;
  }
  _lineRenderer->Clear();
  Init();
}

void RoadPathCreator::Init() {
  engine::render::PolylineRenderer& start = *_startLineRenderer;
  start.Clear();
  const engine::Vec3 p = GetTransform().Position();
  const float y0 = p.y - 0.683f;
  // The start piece runs along the world z axis whatever the machine's heading, so the car
  // always has a straight bit of road to stand on behind the machine.
  _lastPoint = engine::Vec3(p.x, y0, p.z - 10.0f);
  start.AddPoint(_lastPoint);
  const engine::Vec3 p2 = GetTransform().Position();
  _lastPoint = engine::Vec3(p.x, y0, p2.z + 0.75f);
  start.AddPoint(_lastPoint);
  _points.clear();
}

void RoadPathCreator::ReCreateLineRenderer(engine::render::PolylineRenderer& lineRenderer,
                                           const engine::Vec3& point) {
  _points.push_back(point);
  // The renderer keeps its own copy and uploads only the new point, so the line stays equal to
  // the point list without re-sending the whole road for every point.
  lineRenderer.AddPoint(point);
  _lastPoint = _points.back();
}

void RoadPathCreator::Update() {
  if (!_needToRenderLine || !HasLines() ||
      !_check.Present(_rendererTransform, *this, "RoadPathCreator", "_rendererTransform")) {
    return;
  }
  const engine::Vec3 layingPoint = _rendererTransform->Position();
  _currentDistancePlayerToLastPoint = glm::distance(layingPoint, _lastPoint);
  if (_currentDistancePlayerToLastPoint > _offset) {
    ReCreateLineRenderer(*_lineRenderer, layingPoint);
  }
}

void RoadPathCreator::StopRender() {
  _needToRenderLine = false;
  if (!HasLines()) {
    return;
  }
  _lineRenderer->GetTransform().SetParent(&_startLineRenderer->GetTransform(), true);
}

void RoadPathCreator::DeclareFields(engine::data::FieldBuilder<RoadPathCreator>& f) {
  f.Field("_lineRenderer", &RoadPathCreator::_lineRenderer)
      .Field("_startLineRenderer", &RoadPathCreator::_startLineRenderer)
      .Field("_rendererTransform", &RoadPathCreator::_rendererTransform);
}

}  // namespace game
