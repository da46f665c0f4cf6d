#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/math/math.h"
#include "game/driving/level_data_check.h"

#include <vector>

namespace engine {
class Transform;
namespace render {
class PolylineRenderer;
}
}  // namespace engine

namespace game {

/// The road behind the road-laying machine: a fixed start piece under and behind the machine,
/// then a point appended whenever the laying point has moved more than 0.2 units from the last
/// point. The car drives along the same points. Sits on the machine beside RoadCreatorMover.
class RoadPathCreator : public engine::Component {
 public:
  /// "_lineRenderer", "_startLineRenderer" and "_rendererTransform".
  static void DeclareFields(engine::data::FieldBuilder<RoadPathCreator>& f);

  /// Empties the road line and lays the start piece.
  void Awake() override;
  /// Appends the laying point when it is farther than 0.2 units from the last point.
  void Update() override;

  /// The road points in world space, oldest first; the live list, read by the car.
  const std::vector<engine::Vec3>& Points() const { return _points; }
  /// Stops the road from growing, for good, and hangs the road line under the start piece
  /// (its points stay where they were laid).
  void StopRender();

  /// The point most recently appended by either line.
  engine::Vec3 LastPoint() const { return _lastPoint; }
  /// The distance from the laying point to the last point, as measured in the latest frame.
  float CurrentDistancePlayerToLastPoint() const { return _currentDistancePlayerToLastPoint; }
  /// False once StopRender has run.
  bool NeedToRenderLine() const { return _needToRenderLine; }

 private:
  bool HasLines();
  void Init();
  void ReCreateLineRenderer(engine::render::PolylineRenderer& lineRenderer,
                            const engine::Vec3& point);

  engine::Ref<engine::render::PolylineRenderer> _lineRenderer;
  engine::Ref<engine::render::PolylineRenderer> _startLineRenderer;
  engine::Ref<engine::Transform> _rendererTransform;
  float _offset = 0.2f;
  engine::Vec3 _lastPoint{0.0f};
  std::vector<engine::Vec3> _points;
  float _currentDistancePlayerToLastPoint = 0.0f;
  bool _needToRenderLine = true;
  LevelDataCheck _check;
};

}  // namespace game
