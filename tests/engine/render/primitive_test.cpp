#include <gtest/gtest.h>

#include "engine/render/primitive.h"

namespace {

using engine::Vec3;
using engine::render::MeshData;
using engine::render::Primitive;
using Kind = Primitive::Kind;

Primitive Make(Kind kind) {
  Primitive p;
  p.kind = kind;
  p.size = Vec3(2.0f, 1.0f, 3.0f);
  p.radius = 0.75f;
  p.height = 2.5f;
  p.cornerRadius = 0.25f;
  p.segments = 12;
  p.rings = 4;
  return p;
}

TEST(Primitive, EveryKindBuildsClosedOutwardTrianglesWithinItsExtents) {
  struct Case {
    Kind kind;
    Vec3 min;
    Vec3 max;
  };
  // Round shapes reach their full radius only where a segment lies on an axis; 12 segments put
  // one on +z, -z, +x and -x.
  const Case cases[] = {
      {Kind::Box, {-1.0f, -0.5f, -1.5f}, {1.0f, 0.5f, 1.5f}},
      {Kind::RoundedBox, {-1.0f, -0.5f, -1.5f}, {1.0f, 0.5f, 1.5f}},
      {Kind::Plane, {-1.0f, 0.0f, -1.5f}, {1.0f, 0.0f, 1.5f}},
      {Kind::Sphere, {-0.75f, -0.75f, -0.75f}, {0.75f, 0.75f, 0.75f}},
      {Kind::Cylinder, {-0.75f, -1.25f, -0.75f}, {0.75f, 1.25f, 0.75f}},
      {Kind::Capsule, {-0.75f, -1.25f, -0.75f}, {0.75f, 1.25f, 0.75f}},
      {Kind::Cone, {-0.75f, -1.25f, -0.75f}, {0.75f, 1.25f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::render::PrimitiveKindName(c.kind));
    MeshData mesh = Make(c.kind).Build();
    ASSERT_GT(mesh.TriangleCount(), 0u);
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    for (uint32_t index : mesh.indices) ASSERT_LT(index, mesh.vertices.size());
    for (const Vec3& n : mesh.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    Vec3 lo = mesh.BoundsMin();
    Vec3 hi = mesh.BoundsMax();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << "axis " << axis;
      EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << "axis " << axis;
    }
    // Every shape is convex and centred, so each real triangle faces away from the centre, and
    // the outward areas add up to a closed surface (zero net area vector) except for the plane.
    Vec3 netArea(0.0f);
    size_t degenerate = 0;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      const Vec3& a = mesh.vertices[mesh.indices[t]];
      const Vec3& b = mesh.vertices[mesh.indices[t + 1]];
      const Vec3& d = mesh.vertices[mesh.indices[t + 2]];
      Vec3 area = glm::cross(b - a, d - a);
      netArea += area;
      if (glm::length(area) < 1e-7f) {
        ++degenerate;
        continue;
      }
      Vec3 centroid = (a + b + d) / 3.0f;
      if (c.kind != Kind::Plane) {
        EXPECT_GT(glm::dot(area, centroid), 0.0f) << "triangle " << t / 3 << " faces inward";
      } else {
        EXPECT_GT(area.y, 0.0f);
      }
    }
    EXPECT_LT(degenerate, mesh.TriangleCount());
    if (c.kind != Kind::Plane) {
      EXPECT_LT(glm::length(netArea), 1e-3f);
    }
  }
}

TEST(Primitive, KeysMatchForEqualMeshesAndIgnoreParametersTheKindDoesNotUse) {
  Primitive box = Make(Kind::Box);
  Primitive otherRadius = box;
  otherRadius.radius = 9.0f;
  otherRadius.segments = 40;
  EXPECT_EQ(box.Key(), otherRadius.Key());
  Primitive otherSize = box;
  otherSize.size.x = 2.5f;
  EXPECT_NE(box.Key(), otherSize.Key());

  Primitive sphere = Make(Kind::Sphere);
  Primitive sphereSized = sphere;
  sphereSized.size = Vec3(7.0f);
  EXPECT_EQ(sphere.Key(), sphereSized.Key());
  Primitive finer = sphere;
  finer.segments = 24;
  EXPECT_NE(sphere.Key(), finer.Key());
  EXPECT_NE(Make(Kind::Cylinder).Key(), Make(Kind::Cone).Key());
  // Counts past the limits build the same mesh as the limits, and say so.
  Primitive huge = sphere;
  huge.segments = 5000;
  Primitive limit = sphere;
  limit.segments = Primitive::kMaxSegments;
  EXPECT_EQ(huge.Key(), limit.Key());
}

TEST(Primitive, BadParametersStillGiveAUsableMesh) {
  struct Case {
    const char* what;
    Primitive primitive;
  };
  Primitive fewSegments = Make(Kind::Cylinder);
  fewSegments.segments = 0;
  fewSegments.rings = -3;
  Primitive bigCorners = Make(Kind::RoundedBox);
  bigCorners.cornerRadius = 5.0f;
  Primitive shortCapsule = Make(Kind::Capsule);
  shortCapsule.height = 0.5f;  // shorter than its two caps
  Primitive negative = Make(Kind::Sphere);
  negative.radius = -1.0f;
  Primitive huge = Make(Kind::Capsule);
  huge.segments = 1000000;
  huge.rings = 1000000;
  const Case cases[] = {{"too few segments", fewSegments},
                        {"corner radius over half the box", bigCorners},
                        {"capsule shorter than its caps", shortCapsule},
                        {"negative radius", negative},
                        {"absurd segment counts", huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshData mesh = c.primitive.Build();
    ASSERT_GT(mesh.TriangleCount(), 0u);
    for (const Vec3& v : mesh.vertices) {
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
  }
  // A corner radius larger than allowed rounds the box into one of its smallest extent.
  MeshData rounded = bigCorners.Build();
  EXPECT_NEAR(rounded.BoundsMax().y, 0.5f, 1e-4f);
  EXPECT_NEAR(rounded.BoundsMax().x, 1.0f, 1e-4f);
  // Absurd counts are cut to the limits: a capsule of 256 x (2 x 129) vertices at most.
  Primitive limited = huge;
  limited.segments = Primitive::kMaxSegments;
  limited.rings = Primitive::kMaxRings;
  EXPECT_EQ(huge.Build().vertices.size(), limited.Build().vertices.size());
  EXPECT_LT(huge.Build().vertices.size(), 100000u);
  // The short capsule is a sphere of its radius.
  EXPECT_NEAR(shortCapsule.Build().BoundsMax().y, 0.75f, 1e-4f);
}

}  // namespace

namespace {

TEST(Primitive, AnOpenTopBoxLeavesOutItsTopFaceAlone) {
  Primitive closed = Make(Kind::Box);
  Primitive open = closed;
  open.openTop = true;
  const MeshData a = closed.Build();
  const MeshData b = open.Build();
  EXPECT_EQ(a.TriangleCount(), 12u);
  EXPECT_EQ(b.TriangleCount(), 10u);
  // Same extents, so the same bounds for culling; no triangle faces up any more, and the five
  // other faces are all there.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(b.BoundsMin()[axis], a.BoundsMin()[axis]);
    EXPECT_FLOAT_EQ(b.BoundsMax()[axis], a.BoundsMax()[axis]);
  }
  int faces[6] = {0, 0, 0, 0, 0, 0};
  for (size_t t = 0; t < b.indices.size(); t += 3) {
    const Vec3& n = b.normals[b.indices[t]];
    const int axis = std::abs(n.x) > 0.5f ? 0 : (std::abs(n.y) > 0.5f ? 1 : 2);
    ++faces[axis * 2 + ((n[axis] > 0.0f) ? 0 : 1)];
  }
  EXPECT_EQ(faces[2], 0) << "a triangle faces up";
  for (int f : {0, 1, 3, 4, 5}) EXPECT_EQ(faces[f], 2) << "face " << f;
  // Its own mesh, not the closed box's; other kinds take no notice.
  EXPECT_NE(open.Key(), closed.Key());
  Primitive sphere = Make(Kind::Sphere);
  Primitive openSphere = sphere;
  openSphere.openTop = true;
  EXPECT_EQ(openSphere.Key(), sphere.Key());
  EXPECT_EQ(openSphere.Build().TriangleCount(), sphere.Build().TriangleCount());
}

}  // namespace
