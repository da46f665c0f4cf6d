/*
 * Builds colliders in a live physics world and checks them from outside, mostly by casting rays
 * and comparing the hit distance with one worked out from size, centre and scale. Many queries
 * follow a change with no Step between, so they also check that pending changes reach the world at
 * query time. The mesh provider is static state shared by mesh colliders, so a test that sets it
 * also clears it. The last tests use a derived fixture that registers the component types and
 * fills component fields from JSON.
 */
#include "physics_fixture.h"

#include "engine/base/log.h"
#include "engine/data/component_registry.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace physics_test {
namespace {

using ColliderTest = PhysicsFixture;

// A flat square in the plane y = 0, made of two triangles that share the diagonal 0-2 and wind the
// same way.
std::shared_ptr<physics::TriangleMesh> Quad(float half) {
  auto mesh = std::make_shared<physics::TriangleMesh>();
  mesh->vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
  mesh->indices = {0, 2, 1, 0, 3, 2};
  return mesh;
}

// The bits of a corner's index choose its signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
// (binary 101) is (+half, -half, +half). The index list names these corners, two triangles to a
// face, so it depends on this numbering.
std::shared_ptr<physics::TriangleMesh> Cube(float half) {
  auto mesh = std::make_shared<physics::TriangleMesh>();
  for (int i = 0; i < 8; ++i) {
    mesh->vertices.push_back(
        {(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  }
  mesh->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  return mesh;
}

// Distance from a point straight down (or along dir) to the first surface, or -1.
float RayDistance(const Vec3& from, const Vec3& dir) {
  RaycastHit hit;
  // A real distance is not negative, so callers can compare with -1 exactly to assert a miss.
  return Physics::Raycast(from, dir, Physics::kInfinity, hit) ? hit.distance : -1.0f;
}

TEST_F(ColliderTest, ShapesHaveTheirSizeCentreAndScale) {
  struct Case {
    const char* name;
    std::function<Collider*(SceneObject&)> make;
    Vec3 scale;
    float top;  // world height of the top surface above the object at the origin
    float side;  // world distance of the +x surface from the object's axis
    // Needed where the shape does not reach y = 0: the off-centre box spans 1.5 to 4.5, so a side
    // ray at height 0 would pass under it.
    float sideHeight = 0.0f;  // height of the side ray
  };
  const Case cases[] = {
      {"box",
       [](SceneObject& o) {
         auto* c = o.AddComponent<BoxCollider>();
         c->SetSize(Vec3(2.0f, 1.0f, 1.0f));
         return c;
       },
       Vec3(1.0f), 0.5f, 1.0f},
      {"box scaled and off centre",
       [](SceneObject& o) {
         // No size is set, so the numbers rest on a default box of size 1. The centre is scaled
         // too: 1 * 3 = 3, plus half the scaled height, 1.5, puts the top at 4.5.
         auto* c = o.AddComponent<BoxCollider>();
         c->SetCenter(Vec3(0.0f, 1.0f, 0.0f));
         return c;
       },
       Vec3(2.0f, 3.0f, 1.0f), 4.5f, 1.0f, 3.0f},
      {"sphere uses the largest scale",
       [](SceneObject& o) {
         // A sphere stays round under uneven scale: 0.5 * 3 = 1.5 on every axis, so the side is
         // 1.5 although x is not scaled.
         auto* c = o.AddComponent<SphereCollider>();
         c->SetRadius(0.5f);
         return c;
       },
       Vec3(1.0f, 3.0f, 1.0f), 1.5f, 1.5f},
      {"capsule along y",
       [](SceneObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         c->SetRadius(0.5f);
         // The height includes the round caps: the top is at 3 / 2 = 1.5, not at 1.5 plus the
         // radius.
         c->SetHeight(3.0f);
         return c;
       },
       Vec3(1.0f), 1.5f, 0.5f},
      {"capsule along x",
       [](SceneObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         c->SetRadius(0.25f);
         c->SetHeight(2.0f);
         // Direction 0 lays the capsule along x, so half the height (1.0) becomes the side and the
         // radius (0.25) the top.
         c->SetDirection(0);
         return c;
       },
       Vec3(1.0f), 0.25f, 1.0f},
      {"convex mesh",
       [](SceneObject& o) {
         auto* c = o.AddComponent<MeshCollider>();
         c->SetMesh(Cube(0.5f));
         c->SetConvex(true);
         return c;
       },
       Vec3(2.0f), 1.0f, 1.0f},
  };
  float z = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject* object = Object(c.name, Vec3(0.0f, 0.0f, z));
    object->GetTransform().SetLocalScale(c.scale);
    c.make(*object);
    // Convex shapes carry a thin collision margin outside their surface.
    float tolerance = 0.05f;
    EXPECT_NEAR(RayDistance(Vec3(0, 20, z), Vec3(0, -1, 0)), 20.0f - c.top, tolerance);
    EXPECT_NEAR(RayDistance(Vec3(20, c.sideHeight, z), Vec3(-1, 0, 0)), 20.0f - c.side, tolerance);
    // Deactivating the object and moving on 10 units in z keep the next case's rays clear of this
    // shape.
    object->SetActive(false);
    z += 10.0f;
  }
}

TEST_F(ColliderTest, StaticMeshColliderCarriesABody) {
  auto* floor = Object("Floor", Vec3(0.0f), 8)->AddComponent<MeshCollider>();
  floor->SetMesh(Quad(5.0f));
  Rigidbody* crate = DynamicBox("Crate", Vec3(1.0f, 2.0f, 1.0f), Vec3(1.0f));
  auto* events = crate->GetSceneObject().AddComponent<EventRecorder>();
  Step(150);
  EXPECT_NEAR(crate->Position().y, 0.5f, 0.05f);
  // The crate goes on resting on the floor for many steps, yet the contact is reported once, not
  // once a step.
  EXPECT_EQ(events->Count("contact"), 1);
  RaycastHit hit;
  // Cast at (-3, -3), well away from the crate around (1, 1), so the first hit is the floor
  // itself.
  ASSERT_TRUE(Physics::Raycast(Vec3(-3, 5, -3), Vec3(0, -1, 0), 10.0f, hit));
  EXPECT_EQ(hit.collider.Get(), floor);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
}

TEST_F(ColliderTest, MeshColliderTakesTheObjectsMeshWhenAddedAtRunTime) {
  SceneObject* rock = Object("Rock", Vec3(0.0f, 0.0f, 0.0f), 9);
  int asked = 0;
  MeshCollider::SetMeshProvider([&](const SceneObject& object) {
    ++asked;
    return object.Name() == "Rock" ? Cube(1.0f) : nullptr;
  });
  auto* collider = rock->AddComponent<MeshCollider>();
  // Cleared before any query, so the mesh must have been taken while the component was being
  // added. The lambda also refers to a local counter and must not outlive the test.
  MeshCollider::SetMeshProvider(nullptr);
  EXPECT_EQ(asked, 1);
  ASSERT_NE(collider->Mesh(), nullptr);
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 9.0f, 1e-3f);
}

TEST_F(ColliderTest, MeshColliderFindsAMeshThatArrivesAfterIt) {
  SceneObject* rock = Object("Late Rock", Vec3(0.0f), 9);
  std::shared_ptr<physics::TriangleMesh> mesh;
  // Captures the pointer by reference: the provider returns null while the collider is added and
  // the cube once it is assigned. It has to stay set until the ray is cast, since that is when the
  // collider gets its mesh.
  MeshCollider::SetMeshProvider([&](const SceneObject&) { return mesh; });
  rock->AddComponent<MeshCollider>();
  mesh = Cube(0.5f);  // the renderer's mesh component was set up after the collider
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 9.5f, 1e-3f);
  MeshCollider::SetMeshProvider(nullptr);
}

TEST_F(ColliderTest, MeshColliderWithoutMeshSaysSoOnceAndTakesNoPart) {
  LogCapture log;
  Object("Empty", Vec3(0.0f))->AddComponent<MeshCollider>();
  auto broken = std::make_shared<physics::TriangleMesh>();
  broken->vertices = {{0, 0, 0}};
  // Indices 1 and 2 point past the single vertex.
  broken->indices = {0, 1, 2};
  Object("Broken", Vec3(0.0f))->AddComponent<MeshCollider>()->SetMesh(broken);
  // Several steps, so that a warning repeated on each step would push the counts below above 1.
  Step(3);
  EXPECT_EQ(log.Count("[physics] mesh collider on 'Empty' has no mesh"), 1);
  EXPECT_EQ(log.Count("[physics] mesh collider on 'Broken' has broken triangles"), 1);
  EXPECT_EQ(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), -1.0f);
}

TEST_F(ColliderTest, ResizingTakesEffectBeforeTheNextQuery) {
  BoxCollider* box = StaticBox("Box", Vec3(0.0f), Vec3(1.0f));
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 9.5f, 1e-3f);
  // The top moves from 0.5 to 2, so the distance is 10 - 2 = 8; the y scale of 0.5 then halves the
  // top to 1, giving 9. Disabling and enabling must bring back that same shape.
  box->SetSize(Vec3(1.0f, 4.0f, 1.0f));
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 8.0f, 1e-3f);
  box->GetTransform().SetLocalScale(Vec3(1.0f, 0.5f, 1.0f));
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 9.0f, 1e-3f);
  box->SetEnabled(false);
  EXPECT_EQ(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), -1.0f);
  box->SetEnabled(true);
  EXPECT_NEAR(RayDistance(Vec3(0, 10, 0), Vec3(0, -1, 0)), 9.0f, 1e-3f);
}

TEST_F(ColliderTest, CopiesKeepSettingsAndJoinTheWorldOnTheirOwn) {
  Rigidbody* original = DynamicBox("Crate", Vec3(0.0f, 5.0f, 0.0f), Vec3(2.0f), false);
  original->SetMass(3.0f);
  original->SetConstraints(RigidbodyConstraints::FreezeRotation);
  // Counted after the original has joined, so the copy must add exactly one body.
  size_t bodies = world.BodyCount();
  SceneObject* copy =
      Instantiate(original->GetSceneObject(), Vec3(10.0f, 5.0f, 0.0f), math::Identity());
  auto* body = copy->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(world.BodyCount(), bodies + 1);
  EXPECT_FLOAT_EQ(body->Mass(), 3.0f);
  EXPECT_EQ(body->Constraints(), uint32_t(RigidbodyConstraints::FreezeRotation));
  EXPECT_FALSE(body->UseGravity());
  EXPECT_EQ(copy->GetComponent<BoxCollider>()->Size(), Vec3(2.0f));
  // The copy's top is at 5 + 1 = 6, and 20 - 6 = 14. The original, at x = 0, is out of this ray's
  // way.
  EXPECT_NEAR(RayDistance(Vec3(10, 20, 0), Vec3(0, -1, 0)), 14.0f, 1e-3f);
}

class ColliderFilesTest : public ColliderTest {
 protected:
  // Read looks types up by name, so they have to be registered before a test body runs.
  void SetUp() override { physics::RegisterPhysicsComponents(); }

  // Reads one component entry into a fresh component of the named type.
  template <class T>
  bool Read(const char* typeName, const char* json, T*& out, std::string& error) {
    const ComponentType* type = ComponentTypes::FindByName(typeName);
    EXPECT_NE(type, nullptr);
    // EXPECT_NE records the failure but does not leave the function; this return keeps the null
    // type from being dereferenced below.
    if (type == nullptr) return false;
    SceneObject* object = engine.CreateObject(typeName);
    object->SetActive(false);
    // The cast is unchecked: T must be the class registered under typeName. The object is already
    // inactive here, so the fields are read before the component is ever on an active object.
    out = static_cast<T*>(object->AddComponent(*type));
    data::ReadContext ctx;
    bool ok = data::ReadComponentFields(*type, *out, data::Json::parse(json), ctx);
    error = ctx.error;
    return ok;
  }
};

TEST_F(ColliderFilesTest, FieldsReadFromSceneFiles) {
  std::string error;
  Rigidbody* body = nullptr;
  ASSERT_TRUE(Read("Rigidbody",
                   R"({"mass": 2.5, "drag": 0.5, "angularDrag": 1, "useGravity": false,
                       "isKinematic": true, "constraints": ["FreezePositionY", "FreezeRotation"]})",
                   body, error))
      << error;
  EXPECT_FLOAT_EQ(body->Mass(), 2.5f);
  EXPECT_FLOAT_EQ(body->Drag(), 0.5f);
  EXPECT_FLOAT_EQ(body->AngularDrag(), 1.0f);
  EXPECT_FALSE(body->UseGravity());
  EXPECT_TRUE(body->IsKinematic());
  // Names in a list are combined with a bitwise or.
  EXPECT_EQ(body->Constraints(),
            uint32_t(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation));

  CapsuleCollider* capsule = nullptr;
  ASSERT_TRUE(Read("CapsuleCollider",
                   R"({"radius": 0.3, "height": 1.5, "direction": 2, "center": [0, 1, 0],
                       "isTrigger": true})",
                   capsule, error))
      << error;
  EXPECT_FLOAT_EQ(capsule->Radius(), 0.3f);
  EXPECT_FLOAT_EQ(capsule->Height(), 1.5f);
  EXPECT_EQ(capsule->Direction(), 2);
  EXPECT_EQ(capsule->Center(), Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(capsule->IsTrigger());

  BoxCollider* box = nullptr;
  ASSERT_TRUE(Read("BoxCollider", R"({"size": [1, 2, 3]})", box, error)) << error;
  EXPECT_EQ(box->Size(), Vec3(1.0f, 2.0f, 3.0f));
  SphereCollider* sphere = nullptr;
  ASSERT_TRUE(Read("SphereCollider", R"({"radius": 2})", sphere, error)) << error;
  EXPECT_FLOAT_EQ(sphere->Radius(), 2.0f);
  MeshCollider* mesh = nullptr;
  ASSERT_TRUE(Read("MeshCollider", R"({"convex": true})", mesh, error)) << error;
  EXPECT_TRUE(mesh->Convex());
}

TEST_F(ColliderFilesTest, ConstraintFormsAndErrors) {
  struct Case {
    const char* json;
    bool ok;
    uint32_t bits;
    const char* error;
  };
  // A number, a single name and a list are all accepted forms; 112 is 16 + 32 + 64, the three
  // rotation bits together. An empty list means no constraints, while a number with bits outside
  // the flags is refused rather than masked.
  const Case cases[] = {
      {R"({"constraints": 112})", true, RigidbodyConstraints::FreezeRotation, ""},
      {R"({"constraints": "FreezeAll"})", true, RigidbodyConstraints::FreezeAll, ""},
      {R"({"constraints": []})", true, RigidbodyConstraints::None, ""},
      {R"({"constraints": "FreezeSideways"})", false, 0, "unknown constraint \"FreezeSideways\""},
      {R"({"constraints": 1})", false, 0, "not a combination of freeze flags"},
      {R"({"constraints": -2})", false, 0, "not a combination of freeze flags"},
      {R"({"constraints": [true]})", false, 0, "expected a constraint name"},
      {R"({"constraints": {"x": 1}})", false, 0, "expected constraint bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Rigidbody* body = nullptr;
    std::string error;
    bool ok = Read("Rigidbody", c.json, body, error);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(body->Constraints(), c.bits);
    } else {
      // Only a part of the message is compared, so the reader may put more text around it.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace physics_test
