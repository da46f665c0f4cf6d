#pragma once

#include "engine/physics/collider.h"

#include <functional>
#include <memory>

namespace engine {

/// A collider shaped like a triangle mesh. A static one keeps the exact triangles; on a rigid
/// body (or with convex set) it stands for their convex hull, since a moving hollow triangle
/// soup cannot collide reliably. Without a mesh set, it asks the mesh provider for the object's
/// own mesh when it joins the world (or, if the mesh is not there yet, when the world builds it).
class MeshCollider : public Collider {
 public:
  /// Finds the triangles of an object's own mesh (the renderer installs one).
  using MeshProvider =
      std::function<std::shared_ptr<const physics::TriangleMesh>(const SceneObject&)>;

  /// The triangles in use, or nullptr.
  const std::shared_ptr<const physics::TriangleMesh>& Mesh() const { return _mesh; }
  /// Sets the triangles; takes effect before the next physics step or query.
  void SetMesh(std::shared_ptr<const physics::TriangleMesh> mesh);
  /// Whether the collider stands for the convex hull of the mesh.
  bool Convex() const { return _convex; }
  /// Switches between the exact triangles and their convex hull.
  void SetConvex(bool convex) {
    _convex = convex;
    MarkShapeChanged();
  }

  /// Takes the object's own mesh from the provider when none is set, then joins the world.
  void OnEnable() override;
  /// The mesh, asking the provider first when none is set yet.
  Shape GetShape() const override;

  /// Installs the function that gives an object's own mesh; an empty function removes it.
  static void SetMeshProvider(MeshProvider provider);
  /// Fields for scene files.
  static void DeclareFields(data::FieldBuilder<MeshCollider>& f);

 private:
  // Filled from the provider on first use when not set, hence mutable.
  mutable std::shared_ptr<const physics::TriangleMesh> _mesh;
  bool _convex = false;
};

}  // namespace engine
