#include "engine/render/primitive.h"

#include "engine/data/field_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::render {
namespace {

uint32_t AddVertex(MeshData& mesh, const Vec3& position, const Vec3& normal) {
  mesh.vertices.push_back(position);
  mesh.normals.push_back(normal);
  return static_cast<uint32_t>(mesh.vertices.size() - 1);
}

void AddQuad(MeshData& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

// One ring of the profile of a shape turned about the y axis: radius and height, and the normal
// in the (radius, height) plane.
struct ProfilePoint {
  float r;
  float y;
  float nr;
  float ny;
};

// Turns a profile about y; neighbouring profile points are joined by a band of quads.
void Lathe(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
  const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
  const uint32_t stride = static_cast<uint32_t>(segments + 1);
  for (const ProfilePoint& p : profile) {
    for (int s = 0; s <= segments; ++s) {
      float phi = 2.0f * math::Pi * static_cast<float>(s) / static_cast<float>(segments);
      float sx = std::sin(phi);
      float cz = std::cos(phi);
      AddVertex(mesh, Vec3(p.r * sx, p.y, p.r * cz),
                math::Normalized(Vec3(p.nr * sx, p.ny, p.nr * cz)));
    }
  }
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      uint32_t a = first + static_cast<uint32_t>(i) * stride + s;
      uint32_t b = a + 1;
      uint32_t c = b + stride;
      uint32_t d = a + stride;
      AddQuad(mesh, a, b, c, d);
    }
  }
}

// A flat disc facing up (ny = 1) or down (ny = -1) at height y.
void Disc(MeshData& mesh, float radius, float y, float ny, int segments) {
  uint32_t centre = AddVertex(mesh, Vec3(0.0f, y, 0.0f), Vec3(0.0f, ny, 0.0f));
  for (int s = 0; s <= segments; ++s) {
    float phi = 2.0f * math::Pi * static_cast<float>(s) / static_cast<float>(segments);
    AddVertex(mesh, Vec3(radius * std::sin(phi), y, radius * std::cos(phi)), Vec3(0.0f, ny, 0.0f));
  }
  for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
    mesh.indices.insert(mesh.indices.end(), {centre, centre + 1 + s, centre + 2 + s});
  }
}

void Box(MeshData& mesh, const Vec3& size, bool openTop = false) {
  const Vec3 h = size * 0.5f;
  // Each face: its normal and two axes spanning it.
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    if (openTop && n.y > 0.5f) continue;
    Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 v = glm::cross(n, u);
    Vec3 c = n * h;
    Vec3 du = u * h;
    Vec3 dv = v * h;
    uint32_t a = AddVertex(mesh, c - du - dv, n);
    uint32_t b = AddVertex(mesh, c + du - dv, n);
    uint32_t d = AddVertex(mesh, c + du + dv, n);
    uint32_t e = AddVertex(mesh, c - du + dv, n);
    AddQuad(mesh, a, b, d, e);
  }
}

void Plane(MeshData& mesh, const Vec3& size) {
  const float hx = size.x * 0.5f;
  const float hz = size.z * 0.5f;
  const Vec3 up(0.0f, 1.0f, 0.0f);
  uint32_t a = AddVertex(mesh, Vec3(-hx, 0.0f, -hz), up);
  uint32_t b = AddVertex(mesh, Vec3(hx, 0.0f, -hz), up);
  uint32_t c = AddVertex(mesh, Vec3(hx, 0.0f, hz), up);
  uint32_t d = AddVertex(mesh, Vec3(-hx, 0.0f, hz), up);
  AddQuad(mesh, a, b, c, d);
}

// Coordinates along one axis of a rounded box face: the rounded band at each end covers the 45
// degrees of the corner arc that belong to this face, the flat part lies between.
std::vector<float> RoundedAxis(float half, float radius, int steps) {
  const float inner = half - radius;
  std::vector<float> values;
  for (int k = steps; k >= 1; --k) {
    values.push_back(-(inner + radius * std::tan(0.25f * math::Pi * static_cast<float>(k) /
                                                 static_cast<float>(steps))));
  }
  values.push_back(-inner);
  values.push_back(inner);
  for (int k = 1; k <= steps; ++k) {
    values.push_back(inner + radius * std::tan(0.25f * math::Pi * static_cast<float>(k) /
                                               static_cast<float>(steps)));
  }
  return values;
}

void RoundedBox(MeshData& mesh, const Vec3& size, float cornerRadius, int steps) {
  const Vec3 h = glm::max(size * 0.5f, Vec3(1e-4f));
  const float r = std::clamp(cornerRadius, 0.0f, std::min({h.x, h.y, h.z}));
  if (r <= 1e-5f) {
    Box(mesh, size);
    return;
  }
  const Vec3 inner = h - Vec3(r);
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      const int ua = (axis + 1) % 3;
      const int va = (axis + 2) % 3;
      std::vector<float> us = RoundedAxis(h[ua], r, steps);
      std::vector<float> vs = RoundedAxis(h[va], r, steps);
      const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
      for (float v : vs) {
        for (float u : us) {
          Vec3 p(0.0f);
          p[axis] = sign * h[axis];
          p[ua] = u;
          p[va] = v;
          // The point on the cube's face is pushed onto the sphere of its nearest inner corner.
          Vec3 c = glm::clamp(p, -inner, inner);
          Vec3 n = math::Normalized(p - c);
          AddVertex(mesh, c + n * r, n);
        }
      }
      const uint32_t stride = static_cast<uint32_t>(us.size());
      for (uint32_t j = 0; j + 1 < vs.size(); ++j) {
        for (uint32_t i = 0; i + 1 < stride; ++i) {
          uint32_t a = first + j * stride + i;
          AddQuad(mesh, a, a + 1, a + 1 + stride, a + stride);
        }
      }
    }
  }
}

// Generators above do not track winding; this makes every triangle counter-clockwise seen from
// the side its vertex normals face, which is what back-face culling needs.
void OrientTriangles(MeshData& mesh) {
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vec3& a = mesh.vertices[mesh.indices[t]];
    const Vec3& b = mesh.vertices[mesh.indices[t + 1]];
    const Vec3& c = mesh.vertices[mesh.indices[t + 2]];
    Vec3 n = mesh.normals[mesh.indices[t]] + mesh.normals[mesh.indices[t + 1]] +
             mesh.normals[mesh.indices[t + 2]];
    if (glm::dot(glm::cross(b - a, c - a), n) < 0.0f)
      std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
  }
}

}  // namespace

MeshData Primitive::Build() const {
  MeshData mesh;
  // Limits keep a mistyped number in a file from building a mesh of millions of vertices.
  const int around = std::clamp(segments, 3, kMaxSegments);
  const int steps = std::clamp(rings, 1, kMaxRings);
  const float r = std::max(0.0f, radius);
  const float hh = std::max(0.0f, height) * 0.5f;
  switch (kind) {
    case Kind::Box:
      Box(mesh, size, openTop);
      break;
    case Kind::RoundedBox:
      // Past three steps a corner looks no rounder at phone sizes, and the triangles add up fast.
      RoundedBox(mesh, size, cornerRadius, std::min(steps, 3));
      break;
    case Kind::Plane:
      Plane(mesh, size);
      break;
    case Kind::Sphere: {
      std::vector<ProfilePoint> profile;
      const int stacks = std::max(2, steps);
      for (int i = 0; i <= stacks; ++i) {
        float theta =
            -0.5f * math::Pi + math::Pi * static_cast<float>(i) / static_cast<float>(stacks);
        profile.push_back(
            {r * std::cos(theta), r * std::sin(theta), std::cos(theta), std::sin(theta)});
      }
      Lathe(mesh, profile, around);
      break;
    }
    case Kind::Capsule: {
      const float straight = std::max(0.0f, hh - r);
      std::vector<ProfilePoint> profile;
      for (int half = 0; half < 2; ++half) {
        for (int i = 0; i <= steps; ++i) {
          float theta = (half == 0 ? -0.5f * math::Pi : 0.0f) +
                        0.5f * math::Pi * static_cast<float>(i) / static_cast<float>(steps);
          float offset = half == 0 ? -straight : straight;
          profile.push_back({r * std::cos(theta), offset + r * std::sin(theta), std::cos(theta),
                             std::sin(theta)});
        }
      }
      Lathe(mesh, profile, around);
      break;
    }
    case Kind::Cylinder:
      Lathe(mesh, {{r, -hh, 1.0f, 0.0f}, {r, hh, 1.0f, 0.0f}}, around);
      Disc(mesh, r, hh, 1.0f, around);
      Disc(mesh, r, -hh, -1.0f, around);
      break;
    case Kind::Cone: {
      // The side's normal is perpendicular to the slant in the (radius, height) plane.
      float length = std::sqrt(4.0f * hh * hh + r * r);
      float nr = length > 0.0f ? 2.0f * hh / length : 1.0f;
      float ny = length > 0.0f ? r / length : 0.0f;
      Lathe(mesh, {{r, -hh, nr, ny}, {0.0f, hh, nr, ny}}, around);
      Disc(mesh, r, -hh, -1.0f, around);
      break;
    }
  }
  OrientTriangles(mesh);
  return mesh;
}

std::string Primitive::Key() const {
  // The counts as Build() uses them, so that meshes that come out equal share one key.
  const int segments = std::clamp(this->segments, 3, kMaxSegments);
  const int rings = std::clamp(this->rings, 1, kind == Kind::RoundedBox ? 3 : kMaxRings);
  char buffer[160];
  switch (kind) {
    case Kind::Box:
      std::snprintf(buffer, sizeof(buffer), "%s %g %g %g%s", PrimitiveKindName(kind), size.x,
                    size.y, size.z, openTop ? " openTop" : "");
      break;
    case Kind::Plane:
      std::snprintf(buffer, sizeof(buffer), "%s %g %g %g", PrimitiveKindName(kind), size.x, size.y,
                    size.z);
      break;
    case Kind::RoundedBox:
      std::snprintf(buffer, sizeof(buffer), "%s %g %g %g %g %d", PrimitiveKindName(kind), size.x,
                    size.y, size.z, cornerRadius, rings);
      break;
    case Kind::Sphere:
      std::snprintf(buffer, sizeof(buffer), "%s %g %d %d", PrimitiveKindName(kind), radius,
                    segments, rings);
      break;
    case Kind::Capsule:
      std::snprintf(buffer, sizeof(buffer), "%s %g %g %d %d", PrimitiveKindName(kind), radius,
                    height, segments, rings);
      break;
    case Kind::Cylinder:
    case Kind::Cone:
      std::snprintf(buffer, sizeof(buffer), "%s %g %g %d", PrimitiveKindName(kind), radius, height,
                    segments);
      break;
  }
  return buffer;
}

const char* PrimitiveKindName(Primitive::Kind kind) {
  return data::EnumNames<Primitive::Kind>::Names()[static_cast<size_t>(kind)].data();
}

void Primitive::DeclareFields(data::FieldBuilder<Primitive>& f) {
  f.Field("kind", &Primitive::kind)
      .Field("size", &Primitive::size)
      .Field("radius", &Primitive::radius)
      .Field("height", &Primitive::height)
      .Field("cornerRadius", &Primitive::cornerRadius)
      .Field("segments", &Primitive::segments)
      .Field("rings", &Primitive::rings)
      .Field("openTop", &Primitive::openTop);
}

}  // namespace engine::render
