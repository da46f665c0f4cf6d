#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/gl.h"
#include "engine/render/mesh_batcher.h"
#include "engine/render/primitive.h"

namespace engine::render {

/// A part of the target a merged draw is kept to: the rectangle of clip x and y whose triangles
/// it draws, and the scissor (pixels x, y, width, height) that holds the rasteriser to it.
struct MergedPart {
  Vec2 low{-1.0f};
  Vec2 high{1.0f};
  std::array<int, 4> scissor{0, 0, 0, 0};
};

/// The GPU side of the meshes: one vertex array per distinct shape, built the first time it is
/// drawn, and the instance buffer the batches of a frame read. Both passes draw through it.
class MeshDrawer {
 public:
  MeshDrawer();
  ~MeshDrawer();
  MeshDrawer(const MeshDrawer&) = delete;
  MeshDrawer& operator=(const MeshDrawer&) = delete;

  /// The number of the mesh with this key, built from primitive the first time.
  uint32_t MeshFor(const std::string& key, const Primitive& primitive);
  /// Radius of the sphere about the origin that holds every vertex of a mesh.
  float Radius(uint32_t mesh) const;
  /// The corners of the box about every vertex of a mesh.
  const Vec3& Low(uint32_t mesh) const;
  const Vec3& High(uint32_t mesh) const;
  /// Sends the frame's instance data to the GPU.
  void Upload(const std::vector<float>& instanceData);
  /// Draws batches with the program in use; returns the number of draw calls.
  int Draw(const std::vector<MeshBatcher::Batch>& batches);
  /// Draws the positions of batches in one call, moved into the world on the CPU: for a program
  /// that reads only the position and the model matrix (the shadow map's), which gets the
  /// identity. instanceData is what Upload sent. Returns the number of draw calls: 0 or 1 without
  /// parts.
  ///
  /// With parts (clip is the world-to-clip matrix of the target, an orthographic one), each part
  /// is one call of the triangles that reach into its rectangle, under its scissor, and triangles
  /// wholly outside one of the world planes of keep (unit normal, offset; inside where
  /// dot(n, p) + offset >= 0) are left out. No triangle is cut, so every pixel drawn gets the
  /// very depth it would get from the whole mesh.
  int DrawMerged(const std::vector<MeshBatcher::Batch>& batches,
                 const std::vector<float>& instanceData, const Mat4& clip = Mat4(1.0f),
                 const std::vector<MergedPart>& parts = {}, const std::vector<Vec4>& keep = {});

 private:
  struct GpuMesh;
  void BindInstances(size_t firstInstance);
  /// Stops the program on a batch outside the meshes or the instances there are.
  void CheckBatch(const MeshBatcher::Batch& batch, size_t instances) const;

  std::vector<std::unique_ptr<GpuMesh>> _meshes;
  std::unordered_map<std::string, uint32_t> _byKey;
  GLuint _instanceBuffer = 0;
  size_t _instanceCapacity = 0;
  size_t _uploadedInstances = 0;
  GLuint _mergedVao = 0;
  GLuint _mergedVertices = 0;
  GLuint _mergedIndices = 0;
  size_t _mergedVertexCapacity = 0;
  size_t _mergedIndexCapacity = 0;
  std::vector<float> _merged;
  std::vector<uint32_t> _mergedIndexData;
  std::vector<Vec2> _mergedClip;
  std::vector<uint32_t> _outside;
  std::vector<std::vector<uint32_t>> _partIndices;
};

}  // namespace engine::render
