#pragma once

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "engine/render/draw_lists.h"

namespace engine::render {

/// A perspective camera looking along its object's forward axis (+z) with y up. The renderer
/// draws from the enabled camera of the highest depth.
class Camera : public Component {
 public:
  /// What the camera draws before the scene.
  enum class ClearMode { Sky, SolidColor };

  static void DeclareFields(data::FieldBuilder<Camera>& f) {
    f.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("clearMode", &Camera::clearMode)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth);
  }

  /// World to eye space (GL convention: the eye looks down its -z).
  Mat4 ViewMatrix() const;
  /// Eye to clip space for a width / height aspect ratio.
  Mat4 ProjectionMatrix(float aspect) const;
  /// A world point to screen pixels (origin bottom-left) for a screen of width x height; z is the
  /// distance in front of the camera (negative behind it).
  Vec3 WorldToScreenPoint(const Vec3& world, int width, int height) const;
  /// WorldToScreenPoint on the current Screen size.
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  /// The ray from the camera through a screen pixel (origin bottom-left): origin on the near
  /// plane and a unit direction.
  void ScreenPointToRay(const Vec2& pixel, int width, int height, Vec3& origin,
                        Vec3& direction) const;
  /// ScreenPointToRay on the current Screen size.
  void ScreenPointToRay(const Vec2& pixel, Vec3& origin, Vec3& direction) const;

  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 500.0f;
  ClearMode clearMode = ClearMode::Sky;
  /// The clear colour in SolidColor mode.
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
  /// Among several enabled cameras the highest depth is the one drawn.
  float depth = 0.0f;

  /// The tag that marks the scene's main camera.
  static constexpr const char* kMainCameraTag = "MainCamera";
  /// The scene's main camera: the first enabled camera on an active object tagged "MainCamera",
  /// or nullptr when there is none (or no engine runs). A disabled or untagged camera is never
  /// taken.
  static Camera* Main();

  /// Joins the renderer's list of what it draws.
  void OnEnable() override;
  /// Leaves the renderer's list.
  void OnDisable() override;

 private:
  template <class>
  friend class DrawList;
  DrawSlot _drawSlot;
};

}  // namespace engine::render

namespace engine::data {
template <>
struct EnumNames<render::Camera::ClearMode> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 2>& Names() {
    static const std::array<std::string_view, 2> names = {"Sky", "SolidColor"};
    return names;
  }
};
}  // namespace engine::data
