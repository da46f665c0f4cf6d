#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/primitive.h"

namespace engine::render {

/// The six planes (normal, offset) of the volume a view-projection matrix maps into clip space,
/// normals pointing inward.
std::array<Vec4, 6> FrustumPlanes(const Mat4& viewProj);
/// Whether a sphere lies at least partly inside the planes.
bool SphereInside(const std::array<Vec4, 6>& planes, const Vec3& centre, float radius);
/// Shapes whose parameters only stretch them are drawn from one mesh of unit parameters, with the
/// stretch in the model matrix: boxes of every size share one mesh and so one instanced call per
/// pass. Normals follow through the normal matrix. Other shapes (rounded corners, capsule caps)
/// and degenerate sizes keep their own mesh. Returns the unit shape; stretch gets the scale.
Primitive UnitShape(const Primitive& shape, Vec3& stretch);

/// Groups what a frame draws into instanced calls, one per mesh and pass, after culling each
/// item against the camera and the shadow map; each pass's instances and calls go near to far.
/// Knows nothing of GL: meshes are numbers, and the result is the instance data to upload and the
/// ranges of it each call draws.
class MeshBatcher {
 public:
  /// Floats per instance: the model matrix (16), colour with the lit flag (4), emissive with the
  /// fog flag (4), the normal matrix (9).
  static constexpr size_t kInstanceFloats = 33;

  /// One mesh renderer as the batcher sees it.
  struct Item {
    /// The mesh drawn (a number of the caller's); batches come in the order of these numbers.
    uint32_t mesh = 0;
    /// Radius about the origin of the mesh, before the model matrix.
    float meshRadius = 0.0f;
    Mat4 model{1.0f};
    const Material* material = nullptr;
    bool castShadows = true;
  };
  /// One instanced call: instanceCount instances of a mesh from firstInstance on.
  struct Batch {
    uint32_t mesh = 0;
    size_t firstInstance = 0;
    size_t instanceCount = 0;
  };

  /// Culls and batches items. viewProj is the camera's; lightViewProj the shadow map's, used only
  /// when shadows is true (then items that cast shadows and lie in it go to the shadow batches).
  void Build(std::vector<Item>& items, const Mat4& viewProj, const Mat4& lightViewProj,
             bool shadows);

  /// The camera's calls of the last Build.
  const std::vector<Batch>& MainBatches() const { return _main; }
  /// The shadow map's calls of the last Build.
  const std::vector<Batch>& ShadowBatches() const { return _shadow; }
  /// Instance data of both, kInstanceFloats per instance.
  const std::vector<float>& InstanceData() const { return _instanceData; }
  /// Items that neither the camera nor the shadow map could see.
  int Culled() const { return _culled; }
  /// Instances in the camera's calls.
  int MainInstances() const;

 private:
  struct Entry {
    const Item* item;
    bool onScreen;
    bool inShadowMap;
    float viewDepth;
    float lightDepth;
  };
  static float DepthOf(const Mat4& m, int row, const Vec3& p);
  void SortNearFirst(float Entry::*depth);
  void Fill(std::vector<Batch>& batches, bool Entry::*pass, float Entry::*depth, size_t& instances);

  std::vector<Entry> _entries;
  std::vector<Batch> _main;
  std::vector<Batch> _shadow;
  std::vector<float> _instanceData;
  std::vector<float> _nearest;
  std::vector<size_t> _order;
  std::vector<Batch> _sorted;
  int _culled = 0;
};

}  // namespace engine::render
