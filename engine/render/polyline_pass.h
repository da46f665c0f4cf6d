#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/gl.h"

namespace engine::render {

class PolylineRenderer;

/// What the GPU side of one polyline has been through.
struct PolylineStats {
  size_t capacityPoints = 0;
  size_t uploadedPoints = 0;
  /// Vertices sent to the GPU in all, and in the last upload.
  uint64_t verticesUploaded = 0;
  size_t lastUploadVertices = 0;
  /// Times the vertex buffer was replaced by a larger one.
  int growths = 0;
};

/// Ribbons along polylines (the road), drawn with the surface program of the main pass. Each
/// polyline keeps a vertex buffer that only receives the points added since the last frame.
class PolylinePass {
 public:
  PolylinePass();
  ~PolylinePass();
  PolylinePass(const PolylinePass&) = delete;
  PolylinePass& operator=(const PolylinePass&) = delete;

  /// Uploads and draws polylines with the surface program in use; returns the number drawn (one
  /// draw call each).
  int Draw(const std::vector<PolylineRenderer*>& polylines);
  /// Sends a polyline's points that the GPU does not have yet.
  void UploadPending(const PolylineRenderer& polyline);
  /// The GPU side of a polyline (all zero before its first frame).
  PolylineStats StatsOf(const PolylineRenderer& polyline) const;
  /// Frees the GPU buffers of polylines that are gone.
  void ForgetGone();

 private:
  struct Gpu;
  Gpu& GpuOf(const PolylineRenderer& polyline);
  void Upload(const PolylineRenderer& polyline, Gpu& gpu);

  std::unordered_map<const PolylineRenderer*, std::unique_ptr<Gpu>> _polylines;
};

}  // namespace engine::render
