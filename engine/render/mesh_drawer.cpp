/*
 * Turns primitives into GL buffers once per key, then draws a frame's batches of them in one of
 * two ways. Draw issues an instanced call per batch, reading per-instance attributes from the
 * buffer that Upload filled, so Upload has to come first. DrawMerged instead transforms the kept
 * CPU positions itself and streams one combined vertex and index buffer, optionally sorted into
 * scissored parts. Mesh numbers are indices into _meshes, which grows but is not pruned before
 * destruction, so a number stays valid for the drawer's life. Each GL call here needs the context
 * that owns these objects to be current.
 */
#include "engine/render/mesh_drawer.h"

#include "engine/render/gl_draw.h"

#include <algorithm>

#include "engine/base/assert.h"

namespace engine::render {
namespace {

// 33 floats of 4 bytes make 132 bytes from one instance to the next.
constexpr GLsizei kInstanceStride =
    static_cast<GLsizei>(MeshBatcher::kInstanceFloats * sizeof(float));

}  // namespace

struct MeshDrawer::GpuMesh {
  GLuint vao = 0;
  GLuint vertices = 0;
  GLuint indices = 0;
  GLsizei indexCount = 0;
  float radius = 0.0f;
  Vec3 low{0.0f};
  Vec3 high{0.0f};
  /// The positions and triangles, kept for DrawMerged.
  std::vector<Vec3> positions;
  std::vector<uint32_t> triangles;
  // Owns its GL names, so it must be destroyed while the context is still current; the drawer
  // holds it by unique_ptr, which keeps deletion to once.
  ~GpuMesh() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
  }
};

// Records the merged layout once: tightly packed positions at location 0. The index buffer binding
// is part of the vertex array's state, so the array is unbound only after that buffer is bound.
MeshDrawer::MeshDrawer() {
  glGenBuffers(1, &_instanceBuffer);
  glGenVertexArrays(1, &_mergedVao);
  glGenBuffers(1, &_mergedVertices);
  glGenBuffers(1, &_mergedIndices);
  glBindVertexArray(_mergedVao);
  glBindBuffer(GL_ARRAY_BUFFER, _mergedVertices);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), BufferOffset(0));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _mergedIndices);
  glBindVertexArray(0);
}

MeshDrawer::~MeshDrawer() {
  _meshes.clear();
  glDeleteBuffers(1, &_instanceBuffer);
  glDeleteVertexArrays(1, &_mergedVao);
  glDeleteBuffers(1, &_mergedVertices);
  glDeleteBuffers(1, &_mergedIndices);
}

// The key alone decides a hit: a different primitive passed under a known key is ignored and the
// first mesh's number returned.
uint32_t MeshDrawer::MeshFor(const std::string& key, const Primitive& primitive) {
  auto found = _byKey.find(key);
  if (found != _byKey.end()) return found->second;
  MeshData data = primitive.Build();
  std::vector<float> interleaved;
  interleaved.reserve(data.vertices.size() * 6);
  for (size_t i = 0; i < data.vertices.size(); ++i) {
    const Vec3& p = data.vertices[i];
    const Vec3& n = data.normals[i];
    interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  }
  auto mesh = std::make_unique<GpuMesh>();
  mesh->indexCount = static_cast<GLsizei>(data.indices.size());
  for (const Vec3& v : data.vertices) mesh->radius = std::max(mesh->radius, glm::length(v));
  // Starts from a real vertex, since starting from zero would stretch the box to the origin. An
  // empty mesh keeps zero corners.
  if (!data.vertices.empty()) mesh->low = mesh->high = data.vertices.front();
  for (const Vec3& v : data.vertices) {
    mesh->low = glm::min(mesh->low, v);
    mesh->high = glm::max(mesh->high, v);
  }
  glGenVertexArrays(1, &mesh->vao);
  glGenBuffers(1, &mesh->vertices);
  glGenBuffers(1, &mesh->indices);
  glBindVertexArray(mesh->vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
               interleaved.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), BufferOffset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        BufferOffset(3 * sizeof(float)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
               GL_STATIC_DRAW);
  // Nine instance locations, 2 to 10, advance once per instance. Their pointers are left unset
  // here because BindInstances sets them before each draw.
  for (GLuint location = 2; location <= 10; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  glBindVertexArray(0);
  // Moved out only now, after the uploads and the bounds have read them.
  mesh->positions = std::move(data.vertices);
  mesh->triangles = std::move(data.indices);
  const auto id = static_cast<uint32_t>(_meshes.size());
  _meshes.push_back(std::move(mesh));
  _byKey.emplace(key, id);
  return id;
}

// Batch.mesh indexes _meshes directly and the instance range is read unchecked afterwards, so both
// draw paths call this first.
void MeshDrawer::CheckBatch(const MeshBatcher::Batch& batch, size_t instances) const {
  CARGOROAD_ASSERT(batch.mesh < _meshes.size(), "a batch names a mesh the drawer never built");
  CARGOROAD_ASSERT(batch.firstInstance + batch.instanceCount <= instances,
                   "a batch reads instances past the uploaded data");
}

float MeshDrawer::Radius(uint32_t mesh) const { return _meshes[mesh]->radius; }

const Vec3& MeshDrawer::Low(uint32_t mesh) const { return _meshes[mesh]->low; }

const Vec3& MeshDrawer::High(uint32_t mesh) const { return _meshes[mesh]->high; }

void MeshDrawer::Upload(const std::vector<float>& instanceData) {
  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  const size_t instanceBytes = instanceData.size() * sizeof(float);
  // Remembered so that Draw can check its batches against what this upload holds.
  _uploadedInstances = instanceData.size() / MeshBatcher::kInstanceFloats;
  if (instanceBytes > _instanceCapacity) {
    // Doubling keeps reallocations rare: with room for 10 instances (1320 bytes), an upload of 11
    // (1452 bytes) grows the buffer to 2640. Reallocating drops the old contents, which is fine as
    // the whole data is written next.
    _instanceCapacity = std::max(instanceBytes, _instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instanceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  if (instanceBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instanceBytes),
                    instanceData.data());
  }
}

// Changes the bound vertex array, so the mesh's own must be bound before the call.
void MeshDrawer::BindInstances(size_t firstInstance) {
  // ES 3.0 has no base instance, so each batch points the instance attributes at its own range.
  glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
  const size_t base = firstInstance * MeshBatcher::kInstanceFloats * sizeof(float);
  // Floats 0 to 23 as six vec4: the model matrix's columns at locations 2 to 5, colour at 6,
  // emissive at 7.
  for (GLuint i = 0; i < 6; ++i) {
    glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                          BufferOffset(base + i * 4 * sizeof(float)));
  }
  // Floats 24 to 32 as three vec3, the normal matrix's columns. For instance 2 they begin at byte
  // 264 + 96 = 360.
  for (GLuint i = 0; i < 3; ++i) {
    glVertexAttribPointer(8 + i, 3, GL_FLOAT, GL_FALSE, kInstanceStride,
                          BufferOffset(base + (24 + i * 3) * sizeof(float)));
  }
}

int MeshDrawer::Draw(const std::vector<MeshBatcher::Batch>& batches) {
  for (const MeshBatcher::Batch& b : batches) {
    CheckBatch(b, _uploadedInstances);
    const GpuMesh& mesh = *_meshes[b.mesh];
    glBindVertexArray(mesh.vao);
    BindInstances(b.firstInstance);
    GlDraw::ElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b.instanceCount));
  }
  return static_cast<int>(batches.size());
}

// Works in three steps: move vertices to the world and gather indices, join the per-part lists
// into one index buffer, then upload and draw. Without parts, clip and keep go unused.
int MeshDrawer::DrawMerged(const std::vector<MeshBatcher::Batch>& batches,
                           const std::vector<float>& instanceData, const Mat4& clip,
                           const std::vector<MergedPart>& parts, const std::vector<Vec4>& keep) {
  _merged.clear();
  _mergedIndexData.clear();
  const bool split = !parts.empty();
  // Planes past the bits of a mask are not tested (their triangles are kept).
  const size_t planes = std::min<size_t>(keep.size(), 32);
  _partIndices.resize(parts.size());
  // Clearing rather than recreating the lists keeps their memory for the next call.
  for (std::vector<uint32_t>& list : _partIndices) list.clear();
  for (const MeshBatcher::Batch& b : batches) {
    CheckBatch(b, instanceData.size() / MeshBatcher::kInstanceFloats);
    const GpuMesh& mesh = *_meshes[b.mesh];
    for (size_t i = b.firstInstance; i < b.firstInstance + b.instanceCount; ++i) {
      const float* m = &instanceData[i * MeshBatcher::kInstanceFloats];
      // Vertices merged so far, added to this instance's indices: after 24 vertices (72 floats),
      // mesh index 5 becomes 29.
      const auto base = static_cast<uint32_t>(_merged.size() / 3);
      _mergedClip.clear();
      _outside.clear();
      for (const Vec3& p : mesh.positions) {
        const Vec3 w(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                     m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                     m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        _merged.insert(_merged.end(), {w.x, w.y, w.z});
        if (!split) continue;
        // Skips the divide by w, which holds only because clip is orthographic.
        _mergedClip.emplace_back(
            clip[0][0] * w.x + clip[1][0] * w.y + clip[2][0] * w.z + clip[3][0],
            clip[0][1] * w.x + clip[1][1] * w.y + clip[2][1] * w.z + clip[3][1]);
        // Bit k is set when the vertex lies outside plane k.
        uint32_t outside = 0;
        for (size_t k = 0; k < planes; ++k) {
          if (glm::dot(Vec3(keep[k]), w) + keep[k].w < 0.0f) outside |= 1u << k;
        }
        _outside.push_back(outside);
      }
      const std::vector<uint32_t>& t = mesh.triangles;
      if (!split) {
        for (uint32_t v : t) _mergedIndexData.push_back(base + v);
        continue;
      }
      for (size_t k = 0; k + 2 < t.size(); k += 3) {
        const uint32_t a = t[k];
        const uint32_t bb = t[k + 1];
        const uint32_t c = t[k + 2];
        // Dropped only if all three corners are outside the same plane. Masks 01, 01, 11 share bit
        // 0 and go; 01, 10, 01 share none and stay, since such a triangle may still cross the
        // volume.
        if ((_outside[a] & _outside[bb] & _outside[c]) != 0) continue;
        const Vec2 low = glm::min(_mergedClip[a], glm::min(_mergedClip[bb], _mergedClip[c]));
        const Vec2 high = glm::max(_mergedClip[a], glm::max(_mergedClip[bb], _mergedClip[c]));
        for (size_t part = 0; part < parts.size(); ++part) {
          const MergedPart& r = parts[part];
          // Compares bounding rectangles, so touching or near misses are kept and the scissor
          // trims them. A triangle reaching several parts is listed in each.
          if (high.x < r.low.x || low.x > r.high.x || high.y < r.low.y || low.y > r.high.y)
            continue;
          _partIndices[part].insert(_partIndices[part].end(), {base + a, base + bb, base + c});
        }
      }
    }
  }
  // Holds one more entry than there are parts, so each part's count is a difference: lists of 6, 0
  // and 9 indices give 0, 6, 6, 15.
  std::vector<size_t> partStart;
  if (split) {
    for (const std::vector<uint32_t>& list : _partIndices) {
      partStart.push_back(_mergedIndexData.size());
      _mergedIndexData.insert(_mergedIndexData.end(), list.begin(), list.end());
    }
    partStart.push_back(_mergedIndexData.size());
  }
  // Leaves before any GL state is touched.
  if (_mergedIndexData.empty()) return 0;
  // Must precede the index upload, which reaches _mergedIndices through this array's element
  // binding.
  glBindVertexArray(_mergedVao);
  auto upload = [](GLenum target, size_t bytes, const void* data, size_t& capacity) {
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  };
  glBindBuffer(GL_ARRAY_BUFFER, _mergedVertices);
  upload(GL_ARRAY_BUFFER, _merged.size() * sizeof(float), _merged.data(), _mergedVertexCapacity);
  upload(GL_ELEMENT_ARRAY_BUFFER, _mergedIndexData.size() * sizeof(uint32_t),
         _mergedIndexData.data(), _mergedIndexCapacity);
  // The model matrix, an input this array does not feed, is the identity.
  glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(3, 0.0f, 1.0f, 0.0f, 0.0f);
  glVertexAttrib4f(4, 0.0f, 0.0f, 1.0f, 0.0f);
  glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 1.0f);
  if (!split) {
    GlDraw::Elements(GL_TRIANGLES, static_cast<GLsizei>(_mergedIndexData.size()), GL_UNSIGNED_INT,
                     nullptr);
    return 1;
  }
  int calls = 0;
  glEnable(GL_SCISSOR_TEST);
  for (size_t part = 0; part < parts.size(); ++part) {
    const size_t count = partStart[part + 1] - partStart[part];
    const std::array<int, 4>& box = parts[part].scissor;
    // glScissor rejects negative sizes and a zero one draws nothing, so such parts cost no call.
    if (count == 0 || box[2] <= 0 || box[3] <= 0) continue;
    glScissor(box[0], box[1], box[2], box[3]);
    GlDraw::Elements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     BufferOffset(partStart[part] * sizeof(uint32_t)));
    ++calls;
  }
  // Left on, the last part's rectangle would clip later draws.
  glDisable(GL_SCISSOR_TEST);
  return calls;
}

}  // namespace engine::render
