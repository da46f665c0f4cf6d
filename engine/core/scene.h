#pragma once

#include "engine/core/scene_object.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A loaded scene: owns its scene objects (all of them, roots and children alike).
class Scene {
 public:
  explicit Scene(std::string name) : _name(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return _name; }
  /// True from the frame its load completed until an unload or a replacing load.
  bool IsLoaded() const { return _loaded; }
  /// True while the engine runs the lifecycle of its objects.
  bool IsRunning() const { return _running; }
  /// The objects without a parent, in order.
  std::vector<SceneObject*> Roots() const;
  /// Every object, roots and children.
  const std::vector<std::unique_ptr<SceneObject>>& Objects() const;
  /// Number of objects, roots and children.
  size_t ObjectCount() const { return _objects.size() - _objectHoles; }
  /// Makes a root object in this scene (no lifecycle yet if the scene does not run).
  SceneObject* CreateObject(const std::string& name);
  /// Finds a root by name.
  SceneObject* FindRoot(const std::string& name) const;

 private:
  friend class Engine;
  friend class SceneManager;
  friend class Transform;
  void Adopt(std::unique_ptr<SceneObject> object);
  std::unique_ptr<SceneObject> Release(SceneObject* object);
  // The roots' order: appending, removing and moving one root. Removal leaves a hole that a
  // later compaction closes, so that unloading many roots stays linear.
  void AddRoot(SceneObject* object);
  void RemoveRoot(SceneObject* object);
  void MoveRoot(SceneObject* object, int index);
  void CompactRoots();
  void CompactObjects() const;

  std::string _name;
  bool _loaded = false;
  bool _running = false;
  bool _unloading = false;
  // Released objects leave an empty slot (counted in _objectHoles) until the next compaction;
  // Objects() compacts, hence mutable.
  mutable std::vector<std::unique_ptr<SceneObject>> _objects;
  mutable size_t _objectHoles = 0;
  // Order of the roots, kept apart so that sibling order survives moves between scenes; holes
  // are null until compacted.
  std::vector<SceneObject*> _roots;
  size_t _rootHoles = 0;
};

}  // namespace engine
