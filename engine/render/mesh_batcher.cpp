#include "engine/render/mesh_batcher.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::render {

std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  std::array<Vec4, 6> planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
  return planes;
}

bool SphereInside(const std::array<Vec4, 6>& planes, const Vec3& centre, float radius) {
  for (const Vec4& p : planes) {
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

Primitive UnitShape(const Primitive& shape, Vec3& stretch) {
  stretch = Vec3(1.0f);
  Primitive unit = shape;
  auto positive = [](float v) { return v > 1e-6f && std::isfinite(v); };
  switch (shape.kind) {
    case Primitive::Kind::Box:
      if (!positive(shape.size.x) || !positive(shape.size.y) || !positive(shape.size.z)) break;
      stretch = shape.size;
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Plane:
      if (!positive(shape.size.x) || !positive(shape.size.z)) break;
      stretch = Vec3(shape.size.x, 1.0f, shape.size.z);
      unit.size = Vec3(1.0f);
      break;
    case Primitive::Kind::Sphere:
      if (!positive(shape.radius)) break;
      stretch = Vec3(shape.radius);
      unit.radius = 1.0f;
      break;
    case Primitive::Kind::Cylinder:
    case Primitive::Kind::Cone:
      if (!positive(shape.radius) || !positive(shape.height)) break;
      stretch = Vec3(shape.radius, shape.height, shape.radius);
      unit.radius = 1.0f;
      unit.height = 1.0f;
      break;
    case Primitive::Kind::RoundedBox:
    case Primitive::Kind::Capsule:
      break;
  }
  return unit;
}

void MeshBatcher::Build(std::vector<Item>& items, const Mat4& viewProj, const Mat4& lightViewProj,
                        bool shadows, int shadowMapSize) {
  const std::array<Vec4, 6> viewPlanes = FrustumPlanes(viewProj);
  const std::array<Vec4, 6> shadowPlanes = FrustumPlanes(lightViewProj);
  _entries.clear();
  _entries.reserve(items.size());
  _culled = 0;
  // The bounds of the lit surfaces on screen: only they read the shadow map.
  Vec3 low(std::numeric_limits<float>::max());
  Vec3 high(-std::numeric_limits<float>::max());
  for (const Item& item : items) {
    const Vec3 centre(item.model[3]);
    const float scale =
        std::max({glm::length(Vec3(item.model[0])), glm::length(Vec3(item.model[1])),
                  glm::length(Vec3(item.model[2]))});
    const float radius = item.meshRadius * scale;
    Entry e{&item, SphereInside(viewPlanes, centre, radius), false, 0.0f, 0.0f, centre, radius};
    if (e.onScreen && item.material->lit) {
      Vec3 boxLow = centre - Vec3(radius);
      Vec3 boxHigh = centre + Vec3(radius);
      if (item.meshLow.x <= item.meshHigh.x) {
        // The mesh's box in the world, which hugs flat and long shapes where the sphere does not.
        const Vec3 middle = Vec3(item.model * Vec4((item.meshLow + item.meshHigh) * 0.5f, 1.0f));
        const Vec3 half = (item.meshHigh - item.meshLow) * 0.5f;
        Vec3 extent(0.0f);
        for (int axis = 0; axis < 3; ++axis)
          extent += glm::abs(Vec3(item.model[axis])) * half[axis];
        boxLow = glm::max(boxLow, middle - extent);
        boxHigh = glm::min(boxHigh, middle + extent);
      }
      low = glm::min(low, boxLow);
      high = glm::max(high, boxHigh);
    }
    _entries.push_back(e);
  }
  _region = ShadowRegion();
  if (shadows) {
    _region = _cutShadowRegion ? ShadowRegion::Find(viewProj, lightViewProj, low, high,
                                                    shadowMapSize, kShadowRegionMargin)
                               : ShadowRegion::Whole(lightViewProj, shadowMapSize);
  }
  size_t kept = 0;
  for (Entry& e : _entries) {
    e.inShadowMap = !_region.Empty() && e.item->castShadows &&
                    SphereInside(shadowPlanes, e.centre, e.radius) &&
                    (_region.IsWhole() || _region.Meets(e.centre, e.radius));
    if (!e.onScreen && !e.inShadowMap) {
      ++_culled;
      continue;
    }
    // Depth of the centre from the camera (clip w) and along the light (clip z of its map).
    e.viewDepth = DepthOf(viewProj, 3, e.centre);
    e.lightDepth = DepthOf(lightViewProj, 2, e.centre);
    _entries[kept++] = e;
  }
  _entries.resize(kept);
  _instanceData.clear();
  _instanceData.reserve(_entries.size() * 2 * kInstanceFloats);
  size_t instances = 0;
  // Near to far in each pass, within each mesh and across meshes by each call's nearest
  // instance, so that the depth test rejects hidden pixels before they are shaded.
  SortNearFirst(&Entry::viewDepth);
  Fill(_main, &Entry::onScreen, &Entry::viewDepth, instances);
  SortNearFirst(&Entry::lightDepth);
  Fill(_shadow, &Entry::inShadowMap, &Entry::lightDepth, instances);
}

float MeshBatcher::DepthOf(const Mat4& m, int row, const Vec3& p) {
  return m[0][row] * p.x + m[1][row] * p.y + m[2][row] * p.z + m[3][row];
}

void MeshBatcher::SortNearFirst(float Entry::*depth) {
  std::stable_sort(_entries.begin(), _entries.end(), [depth](const Entry& a, const Entry& b) {
    if (a.item->mesh != b.item->mesh) return a.item->mesh < b.item->mesh;
    return a.*depth < b.*depth;
  });
}

void MeshBatcher::Fill(std::vector<Batch>& batches, bool Entry::*pass, float Entry::*depth,
                       size_t& instances) {
  batches.clear();
  _nearest.clear();
  bool any = false;
  uint32_t last = 0;
  for (const Entry& e : _entries) {
    if (!(e.*pass)) continue;
    const Item& item = *e.item;
    if (!any || item.mesh != last) {
      Batch batch;
      batch.mesh = item.mesh;
      batch.firstInstance = instances;
      batches.push_back(batch);
      _nearest.push_back(e.*depth);
      last = item.mesh;
      any = true;
    }
    ++batches.back().instanceCount;
    ++instances;
    const float* m = glm::value_ptr(item.model);
    _instanceData.insert(_instanceData.end(), m, m + 16);
    const Material& mat = *item.material;
    _instanceData.insert(_instanceData.end(),
                         {mat.color.r, mat.color.g, mat.color.b, mat.lit ? 1.0f : 0.0f,
                          mat.emissive.r, mat.emissive.g, mat.emissive.b, mat.fog ? 1.0f : 0.0f});
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    const float* n = glm::value_ptr(normalMatrix);
    _instanceData.insert(_instanceData.end(), n, n + 9);
  }
  // Calls in the order of their nearest instance; each keeps its range of the buffer.
  _order.resize(batches.size());
  for (size_t k = 0; k < _order.size(); ++k) _order[k] = k;
  std::stable_sort(_order.begin(), _order.end(),
                   [this](size_t a, size_t b) { return _nearest[a] < _nearest[b]; });
  _sorted.clear();
  for (size_t k : _order) _sorted.push_back(batches[k]);
  batches.swap(_sorted);
}

int MeshBatcher::MainInstances() const {
  int count = 0;
  for (const Batch& b : _main) count += static_cast<int>(b.instanceCount);
  return count;
}

}  // namespace engine::render
