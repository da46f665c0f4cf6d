#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "game/driving/level_data_check.h"

namespace engine {
class Transform;
}

namespace game {

/// The level's camera: follows the machine with the offset it had at the first frame and a soft
/// lag, never turning. StopFollow leaves it where it is; EndGame flies it to the end view.
class CameraController : public engine::Component {
 public:
  /// "_playerTransfotm" (the followed machine) and "_endCameraTransform" (the end view).
  static void DeclareFields(engine::data::FieldBuilder<CameraController>& f);

  /// Measures the offsets and switches the following on.
  void Start() override;
  /// Moves 5 × step time of the remaining way towards the followed object's offset spot.
  void FixedUpdate() override;

  /// Stops the following of every camera; the camera stays where it is.
  static void StopFollow() { _needToFallowPlayer = false; }
  /// True while cameras follow.
  static bool NeedToFollowPlayer() { return _needToFallowPlayer; }
  /// Stops following, widens the main camera to 90 degrees and flies the camera in 1 s to the end
  /// view, turned to look 2 units above looakAt. Leaves one object named "hlper" in the scene.
  void EndGame(engine::Transform& looakAt);
  /// Fires the confetti of the first UIeffects on the camera or below it.
  void FireConfitti();

 private:
  void CalculateStartOffsets();

  static inline bool _needToFallowPlayer = true;

  engine::Ref<engine::Transform> _playerTransfotm;
  engine::Ref<engine::Transform> _endCameraTransform;
  float _offsetZ = 0.0f;
  float _offsetX = 0.0f;
  float _offsetY = 0.0f;
  LevelDataCheck _check;
};

}  // namespace game
