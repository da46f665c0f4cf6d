#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/primitive.h"
#include "engine/render/shadow_region.h"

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

  /// What the batcher may use of an item's shape.
  enum class Shape {
    /// Nothing.
    Other,
    /// A one-sided flat rectangle (the unit plane, y = 0 between meshLow and meshHigh): where
    /// solid boxes hide it from the camera it is not drawn on screen.
    Plane,
    /// Solid within solidInset of the box meshLow to meshHigh: it hides what lies behind it.
    SolidBox,
  };

  /// One mesh renderer as the batcher sees it.
  struct Item {
    /// The mesh drawn (a number of the caller's); batches come in the order of these numbers.
    uint32_t mesh = 0;
    /// Radius about the origin of the mesh, before the model matrix.
    float meshRadius = 0.0f;
    /// Box about the mesh's vertices, before the model matrix; unused while low.x > high.x.
    Vec3 meshLow{1.0f};
    Vec3 meshHigh{-1.0f};
    Mat4 model{1.0f};
    const Material* material = nullptr;
    bool castShadows = true;
    Shape shape = Shape::Other;
    /// For a solid box, how far inside its mesh's box (in mesh units) it is surely solid.
    float solidInset = 0.0f;
  };
  /// One instanced call: instanceCount instances of a mesh from firstInstance on.
  struct Batch {
    uint32_t mesh = 0;
    size_t firstInstance = 0;
    size_t instanceCount = 0;
  };

  /// Texels a side of the shadow map unless Build is told otherwise.
  static constexpr int kShadowMapSize = 1024;
  /// Texels kept around the part of the map that lit surfaces on screen can read: the map's
  /// filter reads the texels next to a lookup, and a pixel's centre may lie a little off the
  /// surface it shades.
  static constexpr float kShadowRegionMargin = 3.0f;

  /// Culls and batches items. viewProj is the camera's; lightViewProj the shadow map's, used only
  /// when shadows is true (then items that cast shadows and lie in the part of it that lit
  /// surfaces on screen read go to the shadow batches). shadowMapSize is the map's texels a side.
  void Build(std::vector<Item>& items, const Mat4& viewProj, const Mat4& lightViewProj,
             bool shadows, int shadowMapSize = kShadowMapSize);
  /// Whether Build draws casters only where lit surfaces on screen read the map (true unless
  /// turned off, to compare against the whole map).
  void SetShadowRegionCut(bool on) { _cutShadowRegion = on; }
  /// Whether planes on screen leave out what solid boxes hide of them (true unless turned off, to
  /// compare against the whole planes).
  void SetHiddenPlaneCut(bool on) { _cutHiddenPlanes = on; }

  /// The camera's calls of the last Build.
  const std::vector<Batch>& MainBatches() const { return _main; }
  /// The shadow map's calls of the last Build.
  const std::vector<Batch>& ShadowBatches() const { return _shadow; }
  /// Instance data of both, kInstanceFloats per instance.
  const std::vector<float>& InstanceData() const { return _instanceData; }
  /// The part of the shadow map the casters of the last Build are drawn in (the whole map when
  /// the cut is off; empty without shadows or without lit surfaces on screen).
  const ShadowRegion& Region() const { return _region; }
  /// Rectangles a plane on screen was drawn in, the parts solid boxes hide from the camera left
  /// out, in the last Build (0 when no plane was cut).
  int PlanePieces() const { return static_cast<int>(_pieces.size()); }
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
    Vec3 centre;
    float radius;
  };
  static float DepthOf(const Mat4& m, int row, const Vec3& p);
  /// Puts in the pieces of the plane of entry that solid boxes on screen do not hide from an eye
  /// at eye, as items of their own drawn on screen only, when that leaves some of it out.
  void CutPlane(size_t entry, const Vec3& eye, const Mat4& viewProj);
  void SortNearFirst(float Entry::*depth);
  void Fill(std::vector<Batch>& batches, bool Entry::*pass, float Entry::*depth, size_t& instances);

  std::vector<Entry> _entries;
  std::vector<Batch> _main;
  std::vector<Batch> _shadow;
  std::vector<float> _instanceData;
  std::vector<float> _nearest;
  std::vector<size_t> _order;
  std::vector<Batch> _sorted;
  ShadowRegion _region;
  struct Occluder {
    Vec3 corners[8];
    float area = 0.0f;
  };
  std::vector<Occluder> _occluders;
  std::vector<Item> _pieces;
  std::vector<std::vector<Vec2>> _hulls;
  std::vector<uint32_t> _cornerMasks;
  int _culled = 0;
  bool _cutShadowRegion = true;
  bool _cutHiddenPlanes = true;
};

/// What the batcher may use of a shape, and for a solid one how far inside its bounds it is
/// surely solid: a box is, and an open-top box too (its top is covered by what stands on it);
/// a rounded box holds the box its corners' spheres hold.
MeshBatcher::Shape BatcherShape(const Primitive& shape, float& solidInset);

}  // namespace engine::render
