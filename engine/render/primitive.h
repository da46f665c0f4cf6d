#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/data/value_fields_fwd.h"
#include "engine/render/mesh_data.h"

namespace engine::render {

/// A procedural mesh shape and its parameters, centred on the object's origin with y up. The same
/// parameters always give the same mesh, so renderers that share them share one GPU mesh.
struct Primitive {
  /// The shape.
  enum class Kind { Box, RoundedBox, Sphere, Cylinder, Capsule, Cone, Plane };

  Kind kind = Kind::Box;
  /// Full extents of a box or rounded box; x and z of a plane.
  Vec3 size{1.0f, 1.0f, 1.0f};
  /// Radius of a sphere, cylinder, capsule or cone base.
  float radius = 0.5f;
  /// Full height of a cylinder, capsule (caps included) or cone.
  float height = 1.0f;
  /// Corner radius of a rounded box (limited to half its smallest extent).
  float cornerRadius = 0.1f;
  /// Divisions around the y axis of round shapes (3 up to kMaxSegments).
  int segments = 12;
  /// Divisions from pole to pole of a sphere, or per cap of a capsule, or per corner of a rounded
  /// box (1 up to kMaxRings; at most 3 for a rounded box).
  int rings = 6;
  /// A box drawn without its top face, for a box whose top is wholly covered by what stands on
  /// it (a ground tile's body under its cap): the face would only be shaded to be hidden, on
  /// screen and in the shadow map alike. Other kinds ignore it.
  bool openTop = false;
  /// The largest segments and rings a mesh is built with; larger values are cut to these.
  static constexpr int kMaxSegments = 256;
  static constexpr int kMaxRings = 128;

  static void DeclareFields(data::FieldBuilder<Primitive>& f);

  /// Equal in every parameter (a cheap test of whether a shape changed).
  bool operator==(const Primitive& other) const = default;

  /// Builds the triangles of this shape in object space.
  MeshData Build() const;
  /// A text that is equal for equal meshes (only the parameters the kind uses).
  std::string Key() const;
};

/// Name of a primitive kind as files spell it ("RoundedBox").
const char* PrimitiveKindName(Primitive::Kind kind);

}  // namespace engine::render

namespace engine::data {
template <>
struct EnumNames<render::Primitive::Kind> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 7>& Names() {
    static const std::array<std::string_view, 7> names = {
        "Box", "RoundedBox", "Sphere", "Cylinder", "Capsule", "Cone", "Plane"};
    return names;
  }
};
}  // namespace engine::data
