/*
 * Tests helpers that search object lists by distance, find the centre of a group, list children,
 * set layers and swap meshes. An ObjectList holds handles, so an entry can outlast its object and
 * then reads as none; the fixture places objects and can destroy one completely within a test. The
 * helpers report trouble through a log line together with a null, zero or unchanged result, so
 * many checks read the captured log. It is cleared before steps whose lines are counted, because
 * earlier lines would otherwise be included.
 */
#include "game/toolkit/scene_queries.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/project.h"
#include "engine/render/mesh_renderer.h"
#include "support/engine_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using engine::SceneObject;
using engine::Vec3;
using game::Utils::ObjectList;

class SceneQueriesTest : public ::testing::Test {
 protected:
  SceneObject* At(const std::string& name, const Vec3& position) {
    SceneObject* object = engine.CreateObject(name);
    object->GetTransform().SetPosition(position);
    return object;
  }
  // Destroys an object now, at the end of a frame, so that its handles read as none.
  void Gone(SceneObject* object) {
    // Destroy alone is not enough; the frame that follows completes it, and only then do handles
    // in a list read as none.
    engine::Destroy(object);
    engine.Frame(1.0 / 60.0);
  }

  testing_support::EngineHarness engine;
  engine::LogCapture log;
};

// The far object comes first, so the best candidate must be replaced once, by near1 (1 < 4). near2
// is equally close and does not replace it, because 1 < 1 is false.
TEST_F(SceneQueriesTest, NearestTakesTheStrictlyCloserAndTheEarlierOnTies) {
  // Squared distances 4, 1 and 1 from the origin.
  ObjectList list = {At("far", {2, 0, 0}), At("near1", {0, 1, 0}), At("near2", {0, 0, -1})};
  SceneObject* nearest = game::Utils::GetNearestObjectToPoint(Vec3(0.0f), &list);
  ASSERT_NE(nearest, nullptr);
  EXPECT_EQ(nearest->Name(), "near1");
  // The list goes in by pointer because the search may erase entries; live ones must all stay.
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(log.Texts().empty());
}

// A null list gives null silently, while an empty one also logs a line.
TEST_F(SceneQueriesTest, NearestOfAMissingOrEmptyList) {
  EXPECT_EQ(game::Utils::GetNearestObjectToPoint(Vec3(0.0f), nullptr), nullptr);
  EXPECT_TRUE(log.Texts().empty());
  ObjectList empty;
  EXPECT_EQ(game::Utils::GetNearestObjectToPoint(Vec3(0.0f), &empty), nullptr);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"OBJECT LIST TO FIND NEAREST IS EMPTY!"});
}

// The two gone entries are neighbours: erasing index 1 moves gone2 into its place, so a loop that
// stepped on at once would miss it. Both stood at the query point and would win if their old
// positions still counted. Of the live ones, b at squared distance 1 beats a at 25.
TEST_F(SceneQueriesTest, GoneEntriesAreRemovedEachWithALineAndTheNextIsStillSeen) {
  SceneObject* a = At("a", {5, 0, 0});
  SceneObject* gone1 = At("gone1", {0, 0, 0});
  SceneObject* gone2 = At("gone2", {0, 0, 0});
  SceneObject* b = At("b", {1, 0, 0});
  ObjectList list = {a, gone1, gone2, b};
  Gone(gone1);
  Gone(gone2);
  // Drops whatever was logged before the search, so that only its own lines are counted.
  log.Clear();
  SceneObject* nearest = game::Utils::GetNearestObjectToPoint(Vec3(0.0f), &list);
  ASSERT_NE(nearest, nullptr);
  EXPECT_EQ(nearest->Name(), "b");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Get(), a);
  EXPECT_EQ(list[1].Get(), b);
  EXPECT_EQ(log.Count("Some of objects in list are null"), 2);
}

// An object exactly on the radius is outside: edge lies at 3 and 3 < 3 is false. The result
// follows list order, so in2 precedes in1 although it is farther away; only the nearest search
// ranks by distance.
TEST_F(SceneQueriesTest, InRadiusIsStrictAndKeepsListOrder) {
  ObjectList list = {At("edge", {3, 0, 0}), At("in2", {0, 2, 0}), At("in1", {1, 0, 0}),
                     At("out", {0, 0, 4})};
  std::optional<ObjectList> inside = game::Utils::GetObjectsInRadius(Vec3(0.0f), list, 3.0f);
  ASSERT_TRUE(inside.has_value());
  ASSERT_EQ(inside->size(), 2u);
  EXPECT_EQ((*inside)[0]->Name(), "in2");
  EXPECT_EQ((*inside)[1]->Name(), "in1");
  SceneObject* nearest = game::Utils::GetNearestObjectInRadius(Vec3(0.0f), list, 3.0f);
  ASSERT_NE(nearest, nullptr);
  EXPECT_EQ(nearest->Name(), "in1");
}

// Two objects are given in the first case, yet the line still speaks of an empty list, because
// none lies strictly within 2. Either way there is one line and a null result.
TEST_F(SceneQueriesTest, NearestInRadiusWithNothingToFindLogsOnce) {
  struct Case {
    const char* name;
    ObjectList list;
  };
  const std::vector<Case> cases = {
      {"nothing inside", {At("far", {10, 0, 0}), At("edge", {2, 0, 0})}},
      {"empty list", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    EXPECT_EQ(game::Utils::GetNearestObjectInRadius(Vec3(0.0f), c.list, 2.0f), nullptr);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"OBJECT LIST TO FIND NEAREST IS EMPTY!"});
  }
  // An empty input yields no value at all, so callers must test the optional before reading it.
  EXPECT_FALSE(game::Utils::GetObjectsInRadius(Vec3(0.0f), {}, 2.0f).has_value());
}

// The centre is halfway between the smallest and largest coordinate on each axis, not the mean: x
// values 0, 2 and 10 give 5, where the mean would be 4. Inactive objects are skipped except for
// the first entry, which always counts: -4 (inactive) and 2 give -1.
TEST_F(SceneQueriesTest, GeometricCentreIsTheMiddleOfTheBox) {
  struct Case {
    const char* name;
    std::vector<Vec3> positions;
    std::vector<bool> active;
    Vec3 expected;
  };
  const std::vector<Case> cases = {
      {"three active", {{0, 0, 0}, {2, 0, 0}, {10, 0, 0}}, {true, true, true}, {5, 0, 0}},
      {"inactive left out", {{0, 0, 0}, {2, 4, 0}, {10, 0, 0}}, {true, true, false}, {1, 2, 0}},
      {"first counts though inactive", {{-4, 0, 0}, {2, 0, 6}}, {false, true}, {-1, 0, 3}},
      {"single inactive", {{3, 1, 2}}, {false}, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects from earlier cases stay in the scene, but only those in this list affect the result.
    ObjectList list;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      SceneObject* object = At("o" + std::to_string(i), c.positions[i]);
      object->SetActive(c.active[i]);
      list.push_back(object);
    }
    const Vec3 centre = game::Utils::GetGeometicCenterOfObjects(list);
    EXPECT_NEAR(centre.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(centre.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(centre.z, c.expected.z, 1e-5f);
  }
  log.Clear();
  // An empty list returns the origin, which could also be a real centre; only the log line tells
  // them apart.
  EXPECT_EQ(game::Utils::GetGeometicCenterOfObjects({}), Vec3(0.0f));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"LIST IS EMPTY"});
}

// The grandchild hangs below first and must not appear, so the listing does not descend. Children
// come in the order they were attached.
TEST_F(SceneQueriesTest, AllChildrenAreTheDirectOnesInOrder) {
  SceneObject* parent = At("parent", {0, 0, 0});
  SceneObject* first = At("first", {0, 0, 0});
  SceneObject* second = At("second", {0, 0, 0});
  SceneObject* grandchild = At("grandchild", {0, 0, 0});
  first->GetTransform().SetParent(&parent->GetTransform());
  second->GetTransform().SetParent(&parent->GetTransform());
  grandchild->GetTransform().SetParent(&first->GetTransform());
  const std::vector<engine::Transform*> children =
      game::Utils::GetAllChildren(parent->GetTransform());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], &first->GetTransform());
  EXPECT_EQ(children[1], &second->GetTransform());
  EXPECT_TRUE(game::Utils::GetAllChildren(grandchild->GetTransform()).empty());
}

TEST_F(SceneQueriesTest, LayersByProjectName) {
  const char* assets = std::getenv("CARGOROAD_ASSETS");
  // Stops the test here, since building a std::string from a null pointer below would be
  // undefined.
  ASSERT_NE(assets, nullptr) << "CTest sets CARGOROAD_ASSETS";
  auto project = engine::data::Project::LoadFile(std::string(assets) + "/project.json");
  ASSERT_TRUE(project) << project.Error();
  // Layer names are looked up in the current project, which is shared state, so it has to be set
  // before the calls below.
  engine::data::Project::SetCurrent(project.Value());

  for (const char* name : {"Ground", "Obstacles", "Box"}) {
    SCOPED_TRACE(name);
    const int number = game::Utils::GetLayerInt(name);
    EXPECT_EQ(number, project.Value().NameToLayer(name));
    // Needed beside the equality: an unknown name gives -1, and two failed lookups would agree
    // with each other.
    EXPECT_GE(number, 0);
  }
  EXPECT_EQ(game::Utils::GetLayerInt("NoSuchLayer"), -1);

  SceneObject* parent = At("parent", {0, 0, 0});
  SceneObject* child = At("child", {0, 0, 0});
  child->GetTransform().SetParent(&parent->GetTransform());
  game::Utils::SetLayer(parent->GetTransform(), "Obstacles");
  EXPECT_EQ(parent->Layer(), game::Utils::GetLayerInt("Obstacles"));
  EXPECT_EQ(child->Layer(), 0);  // children keep theirs

  log.Clear();
  game::Utils::SetLayer(parent->GetTransform(), "NoSuchLayer");
  // An unknown name logs one error and leaves the old layer, instead of storing the -1 from the
  // lookup.
  EXPECT_EQ(parent->Layer(), game::Utils::GetLayerInt("Obstacles"));
  EXPECT_EQ(log.ErrorCount(), 1);
  // Puts an empty project back so that the loaded layers do not carry over into later tests.
  engine::data::Project::SetCurrent(engine::data::Project());
}

// Meshes are compared by Key. The log lines speak of a MeshFilter, but the component that holds
// the mesh here is MeshRenderer, and an object without one is refused.
TEST_F(SceneQueriesTest, MeshSwaps) {
  engine::render::Primitive sphere;
  sphere.kind = engine::render::Primitive::Kind::Sphere;
  sphere.radius = 0.75f;
  SceneObject* target = At("target", {0, 0, 0});
  auto* targetRenderer = target->AddComponent<engine::render::MeshRenderer>();
  SceneObject* bare = At("bare", {0, 0, 0});

  game::Utils::SetMeshObjMesh(*target, sphere);
  EXPECT_EQ(targetRenderer->mesh.Key(), sphere.Key());
  engine::render::Primitive cone;
  cone.kind = engine::render::Primitive::Kind::Cone;
  game::Utils::Ex(*target, cone);
  EXPECT_EQ(targetRenderer->mesh.Key(), cone.Key());
  EXPECT_TRUE(log.Texts().empty());

  game::Utils::SetMeshObjMesh(*bare, sphere);
  EXPECT_EQ(log.Count("no MeshFilter component"), 1);
  // The refused call must not add the component by itself.
  EXPECT_EQ(bare->GetComponent<engine::render::MeshRenderer>(), nullptr);

  SceneObject* donor = At("donor", {0, 0, 0});
  donor->AddComponent<engine::render::MeshRenderer>()->mesh = sphere;
  // The refusal on bare left a line that would fail the empty-log check below.
  log.Clear();
  game::Utils::SetMeshObjObj(*target, *donor);
  EXPECT_EQ(targetRenderer->mesh.Key(), sphere.Key());
  EXPECT_TRUE(log.Texts().empty());

  // A donor without a mesh: one line, the target keeps its mesh.
  targetRenderer->mesh = cone;
  // The target holds the cone, so a mesh wrongly taken from the failed donor would change its key.
  game::Utils::SetMeshObjObj(*target, *bare);
  EXPECT_EQ(targetRenderer->mesh.Key(), cone.Key());
  EXPECT_EQ(log.Count("Donor object bare has no MeshFilter component or no mesh"), 1);

  // A good donor but a target without a filter: the target's line.
  log.Clear();
  game::Utils::SetMeshObjObj(*bare, *donor);
  EXPECT_EQ(log.Count("Object bare to set mesh has no MeshFilter component"), 1);
}

}  // namespace
