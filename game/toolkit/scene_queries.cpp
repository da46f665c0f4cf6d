/*
 * Helpers over scene objects: mesh and layer setters, and distance queries on lists of object
 * references. The mesh setters end in SetMeshObjMesh, SetLayer gets its number from GetLayerInt,
 * and GetNearestObjectInRadius feeds the result of GetObjectsInRadius into
 * GetNearestObjectToPoint. Nothing is kept between calls; a missing component, layer name or
 * object leads to an early return or a skipped entry, not an exception.
 */
#include "game/toolkit/scene_queries.h"

#include "engine/base/log.h"
#include "engine/data/project.h"
#include "engine/render/mesh_renderer.h"

#include <algorithm>
#include <limits>

namespace game::Utils {

namespace {

constexpr const char* kEmptyListLine = "OBJECT LIST TO FIND NEAREST IS EMPTY!";

void LogNoTargetFilter(const engine::SceneObject& target) {
  engine::Log::Info("Object " + target.Name() + " to set mesh has no MeshFilter component");
}

// Leaves out the square root, which does not change which of two distances is smaller. A caller
// with a radius must square it first: an offset of (1, 2, 2) gives 9, not 3.
float SquaredDistance(const engine::Vec3& a, const engine::Vec3& b) {
  const engine::Vec3 d = a - b;
  return glm::dot(d, d);
}

}  // namespace

void SetMeshObjMesh(engine::SceneObject& objToSetMesh, const engine::render::Primitive& mesh) {
  auto* filter = objToSetMesh.GetComponent<engine::render::MeshRenderer>();
  if (filter == nullptr) {
    LogNoTargetFilter(objToSetMesh);
    return;
  }
  filter->mesh = mesh;
}

void Ex(engine::SceneObject& objToSetMesh, const engine::render::Primitive& mesh) {
  SetMeshObjMesh(objToSetMesh, mesh);
}

void SetMeshObjObj(engine::SceneObject& objToSetMesh, const engine::SceneObject& objDonor) {
  // Every mesh renderer holds a shape, so the donor lacks a mesh exactly when it lacks a renderer.
  const auto* donor = objDonor.GetComponent<engine::render::MeshRenderer>();
  if (donor == nullptr) {
    engine::Log::Info("Donor object " + objDonor.Name() +
                      " has no MeshFilter component or no mesh in it");
    return;
  }
  SetMeshObjMesh(objToSetMesh, donor->mesh);
}

std::vector<engine::Transform*> GetAllChildren(const engine::Transform& parent) {
  return parent.Children();
}

void SetLayer(engine::Transform& trfrmLayerSetTo, const std::string& layer) {
  const int number = GetLayerInt(layer);
  if (number < 0) {
    // A layer number of -1 has no meaning for an object; keep its layer and say why.
    engine::Log::Error("[toolkit] SetLayer: the project has no layer named \"" + layer +
                       "\" (object " + trfrmLayerSetTo.GetSceneObject().Path() + ")");
    return;
  }
  trfrmLayerSetTo.GetSceneObject().SetLayer(number);
}

int GetLayerInt(const std::string& layer) {
  return engine::data::Project::Current().NameToLayer(layer);
}

engine::SceneObject* GetNearestObjectToPoint(const engine::Vec3& point, ObjectList* objects) {
  if (objects == nullptr) return nullptr;
  if (objects->empty()) {
    engine::Log::Info(kEmptyListLine);
    return nullptr;
  }
  // Starting at infinity lets the first finite distance win without a special case. A NaN distance
  // fails the comparison below and is never chosen.
  float best = std::numeric_limits<float>::infinity();
  engine::SceneObject* nearest = nullptr;
  size_t i = 0;
  // The size is read again on each pass because the body may erase, and i moves on only past a
  // living entry. With [gone, A, B], the first pass erases at 0 and the second finds A at 0.
  while (i < objects->size()) {
    engine::SceneObject* object = (*objects)[i].Get();
    if (object == nullptr) {
      // The entry behind moves into this place and is examined next.
      objects->erase(objects->begin() + static_cast<std::ptrdiff_t>(i));
      engine::Log::Info("Some of objects in list are null");
      continue;
    }
    const float q = SquaredDistance(object->GetTransform().Position(), point);
    if (q < best) {
      best = q;
      nearest = object;
    }
    ++i;
  }
  return nearest;
}

std::optional<ObjectList> GetObjectsInRadius(const engine::Vec3& center, const ObjectList& objects,
                                             float radius) {
  if (objects.empty()) {
    engine::Log::Info(kEmptyListLine);
    return std::nullopt;
  }
  ObjectList inside;
  // Squared to match SquaredDistance: radius 3 gives 9, so an object exactly 3 away is left out,
  // and radius 0 admits nothing.
  const float limit = radius * radius;
  for (const auto& entry : objects) {
    engine::SceneObject* object = entry.Get();
    if (object == nullptr) continue;
    if (SquaredDistance(object->GetTransform().Position(), center) < limit) {
      inside.push_back(entry);
    }
  }
  return inside;
}

engine::SceneObject* GetNearestObjectInRadius(const engine::Vec3& center, const ObjectList& objects,
                                              float radius) {
  // The search below may erase entries, so it is given this local list and the caller's const list
  // stays untouched.
  std::optional<ObjectList> inside = GetObjectsInRadius(center, objects, radius);
  // An empty input was already logged by the filter, and the null pointer makes the search return
  // silently. When the filter keeps nothing, the empty list is logged by the search instead, so
  // either way one line appears.
  return GetNearestObjectToPoint(center, inside ? &*inside : nullptr);
}

engine::Vec3 GetGeometicCenterOfObjects(const ObjectList& objects) {
  if (objects.empty()) {
    engine::Log::Info("LIST IS EMPTY");
    return engine::Vec3(0.0f);
  }
  // A gone entry has no position; it is skipped (the first that still exists opens the box).
  size_t first = 0;
  while (first < objects.size() && !objects[first]) ++first;
  if (first == objects.size()) {
    engine::Log::Info("Some of objects in list are null");
    return engine::Vec3(0.0f);
  }
  const engine::Vec3 start = objects[first]->GetTransform().Position();
  if (objects.size() == 1) return start;
  // Both corners begin at the first existing entry, which therefore counts even while inactive;
  // the active check in the loop decides only about the later ones.
  engine::Vec3 low = start;
  engine::Vec3 high = start;
  for (size_t i = first; i < objects.size(); ++i) {
    engine::SceneObject* object = objects[i].Get();
    if (object == nullptr || !object->ActiveSelf()) continue;
    const engine::Vec3 p = object->GetTransform().Position();
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  // This is the middle of the box, not the mean of the positions: x values 0, 1 and 10 give 5.
  return (low + high) * 0.5f;
}

}  // namespace game::Utils
