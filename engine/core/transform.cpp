/*
 * Derives world positions, rotations and scales from local values by walking up the parents. World
 * matrices are cached and checked on reading, through version and generation numbers, so moving a
 * parent need not visit its children. World-space setters convert into the parent's space and then
 * use the local setters. Reparenting also keeps the sibling and root lists, scene ownership and
 * active flags in step.
 */
#include "engine/core/transform.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace engine {

namespace {
// One listener serves all transforms; setting another replaces it, and nullptr turns reports off.
Transform::ChangeListener g_changeListener = nullptr;
}  // namespace

void Transform::SetChangeListener(ChangeListener listener) { g_changeListener = listener; }

void Transform::Changed() {
  if (g_changeListener != nullptr) g_changeListener(*this);
}

const Mat4& Transform::World() const {
  // The parent is brought up to date first, recursively to the root, because the check below
  // compares its generation.
  const Mat4* parentWorld = _parent ? &_parent->World() : nullptr;
  // The cache holds only if neither the local values, the parent nor the parent's matrix changed.
  // When a grandparent moves, the parent rebuilds and raises its generation, so this transform
  // rebuilds although its own version is the same. The pointer comparison catches a new parent
  // whose generation happens to equal the old one's.
  if (_worldValid && _worldVersion == _version && _worldParent == _parent &&
      (_parent == nullptr || _worldParentGeneration == _parent->_worldGeneration)) {
    return _world;
  }
  // Scale applies first, then rotation, then translation. Point (1,0,0) with scale 2, a 90 degree
  // turn about Z and translation (5,0,0) goes to (2,0,0), (0,2,0) and finally (5,2,0).
  Mat4 local = glm::translate(Mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
               glm::scale(Mat4(1.0f), _localScale);
  _world = parentWorld ? *parentWorld * local : local;
  _worldVersion = _version;
  _worldParent = _parent;
  _worldParentGeneration = _parent ? _parent->_worldGeneration : 0;
  // Tells the children, at their next read, that their cached matrices are stale.
  ++_worldGeneration;
  _worldValid = true;
  _inverseValid = false;
  return _world;
}

const Mat4& Transform::WorldInverse() const {
  // World() must run before the flag is tested, since a rebuild clears _inverseValid.
  const Mat4& world = World();
  if (!_inverseValid) {
    _worldInverse = glm::inverse(world);
    _inverseValid = true;
  }
  return _worldInverse;
}

Mat4 Transform::LocalToWorldMatrix() const { return World(); }

Vec3 Transform::Position() const {
  return _parent ? _parent->TransformPoint(_localPosition) : _localPosition;
}

void Transform::SetPosition(const Vec3& position) {
  SetLocalPosition(_parent ? _parent->InverseTransformPoint(position) : position);
}

Quat Transform::Rotation() const {
  // Normalizing at each level keeps rounding errors from building up along the chain.
  return _parent ? glm::normalize(_parent->Rotation() * _localRotation) : _localRotation;
}

void Transform::SetRotation(const Quat& rotation) {
  // The parent's inverse goes on the left, so that parent rotation times local rotation gives back
  // the requested one.
  SetLocalRotation(_parent ? glm::inverse(_parent->Rotation()) * rotation : rotation);
}

void Transform::SetPositionAndRotation(const Vec3& position, const Quat& rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

// Multiplies axis by axis and ignores rotation, so the result is approximate. Under a parent
// scaled (2,1,1), an unscaled child turned 90 degrees about Z still reports (2,1,1), though its
// own x axis is not stretched.
Vec3 Transform::LossyScale() const {
  return _parent ? _parent->LossyScale() * _localScale : _localScale;
}

Vec3 Transform::TransformPoint(const Vec3& point) const {
  return Vec3(World() * Vec4(point, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& point) const {
  return Vec3(WorldInverse() * Vec4(point, 1.0f));
}

Vec3 Transform::TransformVector(const Vec3& vector) const {
  // With w = 0 the translation drops out, whereas TransformPoint uses w = 1 to include it.
  return Vec3(World() * Vec4(vector, 0.0f));
}

void Transform::Translate(const Vec3& translation, bool worldSpace) {
  // A local translation follows the rotation but not the scale: 1 unit stays 1 world unit under a
  // scaled parent.
  SetPosition(Position() + (worldSpace ? translation : Rotation() * translation));
}

void Transform::Rotate(const Vec3& eulerDegrees, bool worldSpace) {
  Quat delta = math::Euler(eulerDegrees);
  if (worldSpace) {
    // Multiplying on the left turns about world axes; on the right, as below, about the object's
    // own axes.
    SetRotation(delta * Rotation());
  } else {
    SetLocalRotation(_localRotation * delta);
  }
}

void Transform::Rotate(const Vec3& axis, float degrees, bool worldSpace) {
  Quat delta = math::AngleAxis(degrees, axis);
  if (worldSpace) {
    SetRotation(delta * Rotation());
  } else {
    SetLocalRotation(_localRotation * delta);
  }
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) {
  Vec3 direction = worldPoint - Position();
  // A target practically at this position gives no direction, so the rotation is left alone.
  if (glm::length(direction) > 1e-6f) {
    SetRotation(math::LookRotation(direction, up));
  }
}

bool Transform::IsChildOf(const Transform& parent) const {
  // The walk starts at this transform, which thus counts as its own child; SetParent relies on
  // that to refuse an object as its own parent.
  for (const Transform* t = this; t != nullptr; t = t->_parent) {
    if (t == &parent) return true;
  }
  return false;
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->_parent) t = t->_parent;
  return *t;
}

void Transform::DetachFromParent() {
  if (_parent) {
    // From the back: a subtree goes last child first, and a new child was added last.
    auto& siblings = _parent->_children;
    auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    // A reverse iterator's base() points one element further on, so next(it).base() is the element
    // that was found.
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
    _parent = nullptr;
  } else if (Scene* scene = GetSceneObject().GetScene()) {
    scene->RemoveRoot(&GetSceneObject());
  }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == _parent) {
    return;
  }
  if (parent != nullptr && parent->IsChildOf(*this)) {
    Log::Error("[core] cannot put '" + GetSceneObject().Path() + "' under its own child '" +
               parent->GetSceneObject().Path() + "'");
    return;
  }
  // World values are read while the old parent is still linked; after detaching they would mean
  // something else.
  Vec3 worldPosition = Position();
  Quat worldRotation = Rotation();
  Vec3 worldScale = LossyScale();

  DetachFromParent();
  SceneObject& object = GetSceneObject();
  Scene* scene = object.GetScene();
  _parent = parent;
  if (parent != nullptr) {
    parent->_children.push_back(this);
    Scene* parentScene = parent->GetSceneObject().GetScene();
    if (parentScene != nullptr && parentScene != scene) {
      // The subtree now belongs to the parent's scene.
      std::vector<SceneObject*> objects;
      // Inactive objects change scene too, hence true. The list is complete before any ownership
      // moves.
      object.VisitDepthFirst(true, [&](const SceneObject& o) {
        objects.push_back(const_cast<SceneObject*>(&o));
        return true;
      });
      for (SceneObject* o : objects) {
        std::unique_ptr<SceneObject> owned = scene ? scene->Release(o) : nullptr;
        if (owned) parentScene->Adopt(std::move(owned));
      }
    }
  } else if (scene != nullptr) {
    scene->AddRoot(&object);
  }

  if (worldPositionStays) {
    // The new parent is already linked, so these setters convert into its space.
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    Vec3 parentScale = parent ? parent->LossyScale() : Vec3(1.0f);
    // World scale 6 under a parent scale of 2 becomes local scale 3. An axis with parent scale 0
    // takes the world scale as it is, to avoid dividing by zero.
    _localScale = Vec3(parentScale.x != 0.0f ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0.0f ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0.0f ? worldScale.z / parentScale.z : worldScale.z);
  }
  Touch();
  if (Engine* engine = Engine::TryCurrent()) {
    // The new parent may differ in active state, so the flags are updated before the subtree is
    // refreshed, as in SetActive.
    engine->UpdateActiveInHierarchy(object);
    if (object.GetScene() != nullptr) {
      engine->RefreshSubtree(object);
    }
  }
}

int Transform::SiblingIndex() const {
  const std::vector<Transform*>* siblings = _parent ? &_parent->_children : nullptr;
  if (siblings) {
    auto it = std::find(siblings->begin(), siblings->end(), this);
    return static_cast<int>(it - siblings->begin());
  }
  if (Scene* scene = GetSceneObject().GetScene()) {
    auto roots = scene->Roots();
    auto it = std::find(roots.begin(), roots.end(), &GetSceneObject());
    return static_cast<int>(it - roots.begin());
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (_parent) {
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // The index counts positions after removal and is clamped. With A, B, C, moving A to 2 gives
    // B, C, A; -1 puts it first and 9 last.
    size_t at = std::min(static_cast<size_t>(std::max(index, 0)), siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
  } else if (Scene* scene = GetSceneObject().GetScene()) {
    scene->MoveRoot(&GetSceneObject(), index);
  }
}

Transform* Transform::Find(const std::string& path) const {
  const Transform* current = this;
  size_t start = 0;
  while (current != nullptr && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    // The first child with a matching name is followed without backtracking. If two children are
    // called "Car" and only the second has a "Trunk", "Car/Trunk" finds nothing.
    for (Transform* child : current->_children) {
      if (child->GetSceneObject().Name() == part) {
        next = child;
        break;
      }
    }
    current = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(current);
}

}  // namespace engine
