/*
 * Builds view and projection matrices from a camera's pose and lens fields, and uses both to map
 * world points to pixels and pixels back to rays. The two mappings share the matrices and the
 * bottom-left pixel origin, so a change to one needs the matching change in the other. Enabling
 * and disabling keep the camera in the renderer's draw list, while the main camera is found by tag
 * instead.
 */
#include "engine/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine::render {

Camera* Camera::Main() {
  Engine* engine = Engine::TryCurrent();
  if (engine == nullptr) return nullptr;
  for (SceneObject* object : engine->FindObjectsWithTag(kMainCameraTag)) {
    for (Camera* camera : object->GetComponents<Camera>()) {
      if (camera->IsActiveAndEnabled()) return camera;
    }
  }
  return nullptr;
}

Mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  // The world has z forward; GL's eye space looks down -z, hence the flip after the inverse pose.
  Mat4 pose = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  // With no rotation, a point 5 units ahead gets eye z = -5, hence the -eye.z in
  // WorldToScreenPoint. The mirror also reverses triangle winding.
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  float nearPlane = std::max(1e-4f, nearClipPlane);
  // Keeps far beyond near, since equal planes would divide by zero: near 0.3 with far 0.1 gives
  // about 0.3003.
  float farPlane = std::max(nearPlane * 1.001f, farClipPlane);
  return glm::perspective(std::clamp(fieldOfView, 1.0f, 179.0f) * math::Deg2Rad,
                          std::max(1e-4f, aspect), nearPlane, farPlane);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world, int width, int height) const {
  float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
  Vec4 eye = ViewMatrix() * Vec4(world, 1.0f);
  Vec4 clip = ProjectionMatrix(aspect) * eye;
  // Behind the camera w is negative and x and y come out mirrored, so callers must check the
  // returned z.
  float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  Vec2 ndc(clip.x / w, clip.y / w);
  return Vec3((ndc.x * 0.5f + 0.5f) * static_cast<float>(width),
              (ndc.y * 0.5f + 0.5f) * static_cast<float>(height), -eye.z);
}

void Camera::ScreenPointToRay(const Vec2& pixel, int width, int height, Vec3& origin,
                              Vec3& direction) const {
  float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
  Mat4 inverse = glm::inverse(ProjectionMatrix(aspect) * ViewMatrix());
  // Maps 0..width to -1..1: pixel 400 of 800 gives 0.
  Vec2 ndc(pixel.x / static_cast<float>(std::max(1, width)) * 2.0f - 1.0f,
           pixel.y / static_cast<float>(std::max(1, height)) * 2.0f - 1.0f);
  Vec4 nearPoint = inverse * Vec4(ndc, -1.0f, 1.0f);
  Vec4 farPoint = inverse * Vec4(ndc, 1.0f, 1.0f);
  origin = Vec3(nearPoint) / nearPoint.w;
  direction = math::Normalized(Vec3(farPoint) / farPoint.w - origin);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  return WorldToScreenPoint(world, Screen::Width(), Screen::Height());
}

void Camera::ScreenPointToRay(const Vec2& pixel, Vec3& origin, Vec3& direction) const {
  ScreenPointToRay(pixel, Screen::Width(), Screen::Height(), origin, direction);
}

void Camera::OnEnable() {
  // Without a renderer there is no list to join.
  if (DrawLists* lists = DrawLists::Current()) lists->cameras.Add(*this);
}

void Camera::OnDisable() {
  if (DrawLists* lists = DrawLists::Current()) lists->cameras.Remove(*this);
}

}  // namespace engine::render
