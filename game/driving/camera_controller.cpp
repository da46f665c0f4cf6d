/*
 * Trails the machine at a fixed offset during play, then hands the camera to tweens for the end
 * view. Start measures the offset and FixedUpdate eases towards it. The follow flag is static, so
 * one call stops every camera, and the next Start of any camera switches following on again.
 */
#include "game/driving/camera_controller.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "game/ui/ui_effects.h"

#include <algorithm>

namespace game {

void CameraController::Start() {
  CalculateStartOffsets();
  _needToFallowPlayer = true;
}

void CameraController::CalculateStartOffsets() {
  engine::Transform* player = _playerTransfotm.Get();
  if (player == nullptr) {
    return;
  }
  // The offset runs from camera to player, which is why FixedUpdate subtracts it. A player at z =
  // 10 and a camera at z = 4 give 6, so a player at z = 20 draws the camera to z = 14.
  const engine::Vec3 offset = player->Position() - GetTransform().Position();
  _offsetZ = offset.z;
  _offsetX = offset.x;
  _offsetY = offset.y;
}

void CameraController::FixedUpdate() {
  engine::Transform* player = _playerTransfotm.Get();
  if (player == nullptr || !_needToFallowPlayer) {
    return;
  }
  const engine::Vec3 followed = player->Position();
  const engine::Vec3 target(followed.x - _offsetX, followed.y - _offsetY, followed.z - _offsetZ);
  // A 0.02 s step covers a tenth of the remaining way; the clamp prevents overshooting on steps
  // above 0.2 s.
  const float k = engine::math::Clamp01(5.0f * engine::Time::DeltaTime());
  engine::Transform& transform = GetTransform();
  const engine::Vec3 position = transform.Position();
  transform.SetPosition(position + (target - position) * k);
}

void CameraController::EndGame(engine::Transform& looakAt) {
  // Cleared before the reference check, so following ends even without an end view, and
  // FixedUpdate does not pull against the tweens.
  _needToFallowPlayer = false;
  if (!_check.Present(_endCameraTransform, *this, "CameraController", "_endCameraTransform")) {
    return;
  }
  if (engine::render::Camera* camera = engine::render::Camera::Main()) {
    camera->fieldOfView = 90.0f;
  }
  // The helper stands at the end position only to work out the final rotation there, without
  // turning the camera itself.
  engine::SceneObject* helper = engine::CreateObject("hlper");
  engine::Transform& helperTransform = helper->GetTransform();
  const engine::Vec3 endPosition = _endCameraTransform->Position();
  helperTransform.SetPosition(endPosition);
  helperTransform.LookAt(looakAt.Position() + 2.0f * looakAt.Up());
  const engine::Quat endRotation = helperTransform.Rotation();
  engine::Tween::MovePosition(GetTransform(), endPosition, 1.0f);
  engine::Tween::Rotate(GetTransform(), endRotation, 1.0f);
}

void CameraController::FireConfitti() {
  if (UIeffects* effects = GetSceneObject().GetComponentInChildren<UIeffects>()) {
    effects->FireConfeti();
  }
}

void CameraController::DeclareFields(engine::data::FieldBuilder<CameraController>& f) {
  f.Field("_playerTransfotm", &CameraController::_playerTransfotm)
      .Field("_endCameraTransform", &CameraController::_endCameraTransform);
}

}  // namespace game
