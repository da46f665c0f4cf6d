#pragma once

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/render/primitive.h"

#include <optional>
#include <string>
#include <vector>

namespace game::Utils {

/// Gives objToSetMesh's mesh renderer the mesh shape; logs a line when it has no mesh renderer.
void SetMeshObjMesh(engine::SceneObject& objToSetMesh, const engine::render::Primitive& mesh);
/// The same as SetMeshObjMesh.
void Ex(engine::SceneObject& objToSetMesh, const engine::render::Primitive& mesh);
/// Copies the donor's mesh shape onto objToSetMesh; logs a line and changes nothing when either
/// has no mesh renderer.
void SetMeshObjObj(engine::SceneObject& objToSetMesh, const engine::SceneObject& objDonor);

/// The direct children of parent, in child order (no grandchildren).
std::vector<engine::Transform*> GetAllChildren(const engine::Transform& parent);
/// Sets the layer of trfrmLayerSetTo's own object (not its children) to the project's layer named
/// layer. A name the project does not define leaves the layer as it was and logs an error line.
void SetLayer(engine::Transform& trfrmLayerSetTo, const std::string& layer);
/// The project's number of the layer named layer, -1 when there is none.
int GetLayerInt(const std::string& layer);

/// A list of scene objects as the queries take it: entries whose object is gone read as none.
using ObjectList = std::vector<engine::Ref<engine::SceneObject>>;

/// The entry nearest to point (ties go to the earlier one), or none. A missing list gives none;
/// an empty one logs "OBJECT LIST TO FIND NEAREST IS EMPTY!". Entries whose object is gone are
/// removed from the caller's list, each with the line "Some of objects in list are null".
engine::SceneObject* GetNearestObjectToPoint(const engine::Vec3& point, ObjectList* objects);
/// The nearest of the entries strictly closer than radius to center, or none; logs
/// "OBJECT LIST TO FIND NEAREST IS EMPTY!" once when there are none.
engine::SceneObject* GetNearestObjectInRadius(const engine::Vec3& center, const ObjectList& objects,
                                              float radius);
/// The entries strictly closer than radius to center, in list order. An empty list logs
/// "OBJECT LIST TO FIND NEAREST IS EMPTY!" and gives none (no list). Entries whose object is gone
/// are left out.
std::optional<ObjectList> GetObjectsInRadius(const engine::Vec3& center, const ObjectList& objects,
                                             float radius);
/// The centre of the box around the world positions of the first entry and of every entry whose
/// own active flag is on; one entry gives its position. An empty list logs "LIST IS EMPTY" and
/// gives (0, 0, 0).
engine::Vec3 GetGeometicCenterOfObjects(const ObjectList& objects);

}  // namespace game::Utils
