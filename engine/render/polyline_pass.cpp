/*
 * Builds flat ribbons from polylines and draws each as one triangle strip. GpuOf finds or makes
 * the GPU record of a polyline, Upload brings its buffer up to date, and Draw does both before
 * drawing. Each point becomes two vertices, left and right of the line, so point i starts at byte
 * i * 24. Appended points are written behind the old ones, while a changed revision, width or
 * height offset rewrites the whole ribbon.
 */
#include "engine/render/polyline_pass.h"

#include "engine/render/gl_draw.h"

#include <algorithm>

#include "engine/math/math.h"
#include "engine/render/polyline_renderer.h"

namespace engine::render {
namespace {

// Polyline vertex buffers start at this many points and at least double when they grow.
constexpr size_t kPolylineChunk = 256;

}  // namespace

struct PolylinePass::Gpu {
  // Tests false once the polyline is gone, which is how ForgetGone finds records to free; the map
  // key alone is just an address.
  Ref<const PolylineRenderer> owner;
  GLuint vao = 0;
  GLuint buffer = 0;
  uint64_t revision = 0;
  float width = 0.0f;
  float heightOffset = 0.0f;
  PolylineStats stats;
  ~Gpu() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
  }
};

PolylinePass::PolylinePass() = default;
// Defined here because destroying the map needs the full Gpu type. The records delete GL objects,
// so a context must be current.
PolylinePass::~PolylinePass() { _polylines.clear(); }

void PolylinePass::Upload(const PolylineRenderer& polyline, Gpu& gpu) {
  const std::vector<Vec3>& points = polyline.Points();
  const size_t count = points.size();
  // Width and height offset are baked into the vertices, so changing either one means writing them
  // all again.
  bool rebuild = gpu.revision != polyline.Revision() || gpu.width != polyline.width ||
                 gpu.heightOffset != polyline.heightOffset || count < gpu.stats.uploadedPoints;
  size_t from = 0;
  if (!rebuild) {
    if (count == gpu.stats.uploadedPoints) return;
    // The last uploaded point's joint depends on the point after it, so it is written again.
    from = gpu.stats.uploadedPoints == 0 ? 0 : gpu.stats.uploadedPoints - 1;
  }
  gpu.revision = polyline.Revision();
  gpu.width = polyline.width;
  gpu.heightOffset = polyline.heightOffset;

  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
  const size_t pointBytes = 2 * 3 * sizeof(float);
  if (count > gpu.stats.capacityPoints) {
    // The first buffer holds 256 points; the 257th makes it 512, while a jump to 1000 gets exactly
    // 1000.
    size_t capacity = std::max({count, kPolylineChunk, gpu.stats.capacityPoints * 2});
    GLuint larger = 0;
    glGenBuffers(1, &larger);
    glBindBuffer(GL_COPY_WRITE_BUFFER, larger);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(capacity * pointBytes), nullptr,
                 GL_DYNAMIC_DRAW);
    // Only the points before from are copied, as the rest are written below; a rebuild needs none
    // of the old data.
    if (!rebuild && from > 0) {
      // Growth copies on the GPU; nothing already there is sent again.
      glBindBuffer(GL_COPY_READ_BUFFER, gpu.buffer);
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                          static_cast<GLsizeiptr>(from * pointBytes));
    }
    glDeleteBuffers(1, &gpu.buffer);
    gpu.buffer = larger;
    gpu.stats.capacityPoints = capacity;
    ++gpu.stats.growths;
    glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
    // The vertex array still refers to the old buffer, so the attribute is set again. This is also
    // its first setup, as capacity starts at 0.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), BufferOffset(0));
  }

  std::vector<float> vertices;
  vertices.reserve((count - from) * 6);
  const float half = polyline.width * 0.5f;
  auto flat = [](const Vec3& v) { return Vec2(v.x, v.z); };
  auto direction = [&](size_t a, size_t b) {
    Vec2 d = flat(points[b]) - flat(points[a]);
    float length = glm::length(d);
    // Zero means no direction, as for points that coincide or differ only in height.
    return length > 1e-6f ? d / length : Vec2(0.0f);
  };
  for (size_t i = from; i < count; ++i) {
    Vec2 in = i > 0 ? direction(i - 1, i) : Vec2(0.0f);
    Vec2 out = i + 1 < count ? direction(i, i + 1) : Vec2(0.0f);
    // The ends of the line, and points beside a repeated one, borrow the direction of their other
    // side.
    if (in == Vec2(0.0f)) in = out;
    if (out == Vec2(0.0f)) out = in;
    Vec2 tangent = in + out;
    float length = glm::length(tangent);
    // A full reversal cancels in + out, so the incoming direction stands in; with no direction at
    // all, +z does.
    tangent = length > 1e-6f ? tangent / length : (in != Vec2(0.0f) ? in : Vec2(0.0f, 1.0f));
    // Right of travel in the ground plane; the mitre keeps the ribbon's width through turns,
    // limited so that a hairpin does not throw out a spike.
    Vec2 right(tangent.y, -tangent.x);
    Vec2 rightIn(in.y, -in.x);
    // This is the cosine of half the turn. A 90 degree turn gives 0.707, so the offset is 1.41
    // times half the width; the floor of 0.5 caps it at twice, reached at 120 degrees.
    float cosine = std::max(0.5f, glm::dot(right, rightIn == Vec2(0.0f) ? right : rightIn));
    Vec2 offset = right * (half / cosine);
    const Vec3& p = points[i];
    float y = p.y + polyline.heightOffset;
    vertices.insert(vertices.end(),
                    {p.x - offset.x, y, p.z - offset.y, p.x + offset.x, y, p.z + offset.y});
  }
  if (!vertices.empty()) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(from * pointBytes),
                    static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
  }
  gpu.stats.uploadedPoints = count;
  gpu.stats.lastUploadVertices = vertices.size() / 3;
  gpu.stats.verticesUploaded += vertices.size() / 3;
}

void PolylinePass::ForgetGone() {
  // GPU buffers of polylines that are gone are freed first, so a new polyline that happens to
  // reuse an address starts afresh.
  for (auto it = _polylines.begin(); it != _polylines.end();) {
    it = it->second->owner ? std::next(it) : _polylines.erase(it);
  }
}

int PolylinePass::Draw(const std::vector<PolylineRenderer*>& polylines) {
  // Runs before the empty check, so buffers are freed even when nothing is left to draw.
  ForgetGone();
  int drawn = 0;
  if (polylines.empty()) return 0;
  glDisable(GL_CULL_FACE);
  // The surface shader's per-instance inputs become constants: points are already in world space.
  glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(3, 0.0f, 1.0f, 0.0f, 0.0f);
  glVertexAttrib4f(4, 0.0f, 0.0f, 1.0f, 0.0f);
  glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  glVertexAttrib3f(8, 1.0f, 0.0f, 0.0f);
  glVertexAttrib3f(9, 0.0f, 1.0f, 0.0f);
  glVertexAttrib3f(10, 0.0f, 0.0f, 1.0f);
  for (PolylineRenderer* polyline : polylines) {
    Gpu& gpu = GpuOf(*polyline);
    Upload(*polyline, gpu);
    // A strip needs two points; a lone point is uploaded but not drawn.
    if (polyline->PointCount() < 2) continue;
    glBindVertexArray(gpu.vao);
    const Color& c = polyline->color;
    glVertexAttrib4f(6, c.r, c.g, c.b, polyline->lit ? 1.0f : 0.0f);
    glVertexAttrib4f(7, 0.0f, 0.0f, 0.0f, 1.0f);
    // Five points make 10 vertices and 8 triangles.
    GlDraw::Arrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(polyline->PointCount() * 2));
    ++drawn;
  }
  glEnable(GL_CULL_FACE);
  return drawn;
}

PolylinePass::Gpu& PolylinePass::GpuOf(const PolylineRenderer& polyline) {
  auto& slot = _polylines[&polyline];
  // A different owner at the same address means the record belongs to a polyline that is gone.
  if (slot != nullptr && slot->owner.Get() != &polyline) slot.reset();
  if (slot == nullptr) {
    slot = std::make_unique<Gpu>();
    slot->owner = &polyline;
    slot->revision = polyline.Revision() + 1;  // forces the first upload
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->buffer);
  }
  return *slot;
}

void PolylinePass::UploadPending(const PolylineRenderer& polyline) {
  Upload(polyline, GpuOf(polyline));
  // Unbinds so that later buffer or attribute calls cannot change this ribbon's vertex array.
  glBindVertexArray(0);
}

PolylineStats PolylinePass::StatsOf(const PolylineRenderer& polyline) const {
  auto found = _polylines.find(&polyline);
  // Makes no record, and gives zeros if the one found belongs to an earlier polyline.
  if (found == _polylines.end() || found->second->owner.Get() != &polyline) return {};
  return found->second->stats;
}

}  // namespace engine::render
