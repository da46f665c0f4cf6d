#include "engine/physics/mesh_collider.h"

#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"

#include <utility>

namespace engine {

namespace {
MeshCollider::MeshProvider& Provider() {
  static MeshCollider::MeshProvider provider;
  return provider;
}
}  // namespace

void MeshCollider::SetMeshProvider(MeshProvider provider) { Provider() = std::move(provider); }

void MeshCollider::SetMesh(std::shared_ptr<const physics::TriangleMesh> mesh) {
  _mesh = std::move(mesh);
  MarkShapeChanged();
}

void MeshCollider::OnEnable() {
  // A mesh collider added at run time takes the object's own mesh.
  if (_mesh == nullptr && Provider()) _mesh = Provider()(GetSceneObject());
  Collider::OnEnable();
}

Collider::Shape MeshCollider::GetShape() const {
  // The object's mesh may have been set up after this collider started running.
  if (_mesh == nullptr && Provider()) _mesh = Provider()(GetSceneObject());
  Shape shape;
  shape.kind = Shape::Kind::Mesh;
  shape.mesh = _mesh;
  shape.convex = _convex;
  return shape;
}

void MeshCollider::DeclareFields(data::FieldBuilder<MeshCollider>& f) {
  DeclareColliderFields(f);
  f.Field("convex", &MeshCollider::_convex);
}

}  // namespace engine
