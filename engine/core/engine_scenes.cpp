/*
 * Keeps scenes with the objects they own, and carries out loading and unloading. A scene lists its
 * objects and its roots in two vectors, and each object remembers its slots there, so a removal
 * leaves a null hole that a later compaction closes. SceneManager's load and unload calls only
 * check the request and then queue or flag it; CompleteLoads and ProcessUnloads do the work later.
 * A load builds the new scene first, so a failed build leaves the loaded ones alone. The _loaded
 * and _unloading flags decide which scenes lookups can see.
 */
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/trace.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Scene

Scene::~Scene() {
  // Outside the engine's care (a failed build, the templates, shutdown): no lifecycle calls.
  _roots.clear();
  // Popping from the back destroys the object added last first, an order that clear() does not
  // promise.
  while (!_objects.empty()) {
    _objects.pop_back();
  }
}

// Returns a copy without holes, so a caller can destroy or move roots while it walks the result.
std::vector<SceneObject*> Scene::Roots() const {
  std::vector<SceneObject*> roots;
  roots.reserve(_roots.size() - _rootHoles);
  for (SceneObject* root : _roots) {
    if (root != nullptr) roots.push_back(root);
  }
  return roots;
}

const std::vector<std::unique_ptr<SceneObject>>& Scene::Objects() const {
  // Closing the holes here means callers meet no null entry. The reference is to the live vector,
  // so adopting or releasing objects during a walk over it disturbs that walk.
  if (_objectHoles > 0) CompactObjects();
  return _objects;
}

SceneObject* Scene::CreateObject(const std::string& name) {
  auto object = std::make_unique<SceneObject>(name);
  SceneObject* raw = object.get();
  Adopt(std::move(object));
  return raw;
}

SceneObject* Scene::FindRoot(const std::string& name) const {
  for (SceneObject* root : _roots) {
    if (root != nullptr && root->Name() == name) return root;
  }
  return nullptr;
}

void Scene::Adopt(std::unique_ptr<SceneObject> object) {
  object->_scene = this;
  // A child is owned by the scene but not listed as a root. MoveObjectToScene relies on this when
  // it hands over a whole subtree object by object.
  if (object->GetTransform().Parent() == nullptr) {
    AddRoot(object.get());
  }
  object->_objectSlot = _objects.size();
  _objects.push_back(std::move(object));
}

// Passes ownership to the caller, or returns null if this scene does not hold the object at its
// remembered slot.
std::unique_ptr<SceneObject> Scene::Release(SceneObject* object) {
  RemoveRoot(object);
  size_t slot = object->_objectSlot;
  if (object->_scene != this || slot >= _objects.size() || _objects[slot].get() != object) {
    return nullptr;
  }
  std::unique_ptr<SceneObject> owned = std::move(_objects[slot]);
  // The moved-from entry stays as a null hole, so the slots of the other objects remain valid.
  ++_objectHoles;
  // Compacting once the holes outnumber the objects keeps a run of releases linear in all.
  if (_objectHoles > 16 && _objectHoles * 2 > _objects.size()) CompactObjects();
  owned->_scene = nullptr;
  return owned;
}

// Slides the remaining objects down in their order and rewrites their slots: with A, a hole and B,
// B goes from slot 2 to slot 1.
void Scene::CompactObjects() const {
  size_t kept = 0;
  for (size_t i = 0; i < _objects.size(); ++i) {
    if (!_objects[i]) continue;
    _objects[i]->_objectSlot = kept;
    // The move leaves null at i, so the resize below drops only empty entries.
    if (kept != i) _objects[kept] = std::move(_objects[i]);
    ++kept;
  }
  _objects.resize(kept);
  _objectHoles = 0;
}

void Scene::AddRoot(SceneObject* object) {
  object->_rootSlot = _roots.size();
  _roots.push_back(object);
}

void Scene::RemoveRoot(SceneObject* object) {
  size_t slot = object->_rootSlot;
  // An object that is not listed here, such as a child, is left alone, so Release can call this
  // without checking first.
  if (slot >= _roots.size() || _roots[slot] != object) return;
  _roots[slot] = nullptr;
  object->_rootSlot = SceneObject::kNoSlot;
  ++_rootHoles;
  // With 17 holes, 33 entries are compacted and 34 are not.
  if (_rootHoles > 16 && _rootHoles * 2 > _roots.size()) CompactRoots();
}

// The index counts the roots without the moved one: from A, B, C, moving A to 1 gives B, A, C. A
// negative index means the front, and one past the end means the end.
void Scene::MoveRoot(SceneObject* object, int index) {
  RemoveRoot(object);
  // The holes must go first, or the index would count them as roots.
  CompactRoots();
  size_t at = std::min(static_cast<size_t>(std::max(index, 0)), _roots.size());
  _roots.insert(_roots.begin() + static_cast<std::ptrdiff_t>(at), object);
  for (size_t i = at; i < _roots.size(); ++i) _roots[i]->_rootSlot = i;
}

void Scene::CompactRoots() {
  size_t kept = 0;
  for (size_t i = 0; i < _roots.size(); ++i) {
    if (_roots[i] == nullptr) continue;
    _roots[i]->_rootSlot = kept;
    _roots[kept++] = _roots[i];
  }
  _roots.resize(kept);
  _rootHoles = 0;
}

// ---------------------------------------------------------------------------------------------
// Loading and unloading

Scene* Engine::FindLoaded(const std::string& name) const {
  // Loaded scenes may share a name; the one earliest in _scenes is found.
  for (const auto& scene : _scenes) {
    if (scene->_loaded && !scene->_unloading && scene.get() != _dontDestroyScene &&
        scene->_name == name) {
      return scene.get();
    }
  }
  return nullptr;
}

void Engine::CompleteLoads() {
  // Loads asked for while these complete (from creation calls) wait for the next frame.
  std::vector<LoadRequest> requests;
  requests.swap(_pendingLoads);
  for (const LoadRequest& request : requests) {
    LoadNow(request.name, request.mode);
  }
}

Scene* Engine::LoadNow(const std::string& name, LoadSceneMode mode) {
  if (_sceneSource == nullptr) {
    Log::Error("[scenes] cannot load '" + Log::Escape(name) + "': no scene source is set");
    return nullptr;
  }
  // Stays out of _scenes until the replaced scenes are gone, so a lookup made from their destroy
  // calls does not find it.
  auto scene = std::make_unique<Scene>(name);
  if (std::optional<std::string> error = _sceneSource->Build(name, *scene)) {
    // The half-built scene goes without a single lifecycle call; what was loaded stays.
    Log::Error("[scenes] " + *error);
    return nullptr;
  }
  if (mode == LoadSceneMode::Single) {
    // The replaced scenes go first, with their destroy calls, so that singletons of the new
    // scene find the old ones gone.
    std::vector<Scene*> replaced;
    for (const auto& loaded : _scenes) {
      if (loaded.get() != _dontDestroyScene) replaced.push_back(loaded.get());
    }
    for (Scene* old : replaced) {
      // UnloadScene has already recorded the unload of a scene it flagged, and this keeps it from
      // being recorded twice.
      bool wasLoaded = old->_loaded && !old->_unloading;
      old->_loaded = false;
      old->_unloading = true;
      if (wasLoaded) {
        Trace::Record("scene_unloaded", {{"name", old->_name}});
      }
      for (SceneObject* root : old->Roots()) {
        DestroyNow(*root, old->_running);
      }
    }
    // Must run before the scenes are erased: they own the objects, and a scene's destructor makes
    // no lifecycle calls.
    ProcessDestroys();
    _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(),
                                 [&](const auto& s) {
                                   return std::find(replaced.begin(), replaced.end(), s.get()) !=
                                          replaced.end();
                                 }),
                  _scenes.end());
    // The scene this pointed at may just have been erased; it is set to the new one below.
    _activeScene = nullptr;
    _timeState.levelLoadTime = _timeState.time;
  }
  Scene* raw = scene.get();
  raw->_loaded = true;
  raw->_running = true;
  _scenes.push_back(std::move(scene));
  // An additive load leaves the active scene as it is, unless there is none.
  if (mode == LoadSceneMode::Single || _activeScene == nullptr) {
    _activeScene = raw;
  }
  Trace::Record("scene_loaded",
                {{"name", name}, {"mode", mode == LoadSceneMode::Single ? "single" : "additive"}});
  // The active state of every root is settled before the first subtree is refreshed. The
  // references are weak because refreshing one root may destroy another, which is then skipped.
  std::vector<Ref<SceneObject>> roots;
  for (SceneObject* root : raw->Roots()) {
    UpdateActiveInHierarchy(*root);
    roots.emplace_back(root);
  }
  for (const Ref<SceneObject>& root : roots) {
    if (root) RefreshSubtree(*root);
  }
  return raw;
}

void Engine::ProcessUnloads() {
  bool any = false;
  for (const auto& scene : _scenes) {
    if (scene->_unloading) {
      any = true;
      for (SceneObject* root : scene->Roots()) {
        DestroyNow(*root, scene->_running);
      }
    }
  }
  if (!any) {
    return;
  }
  ProcessDestroys();
  _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(),
                               [&](const auto& scene) {
                                 if (!scene->_unloading) return false;
                                 // Cleared while the scene still exists, so the pointer does not
                                 // outlive it.
                                 if (_activeScene == scene.get()) _activeScene = nullptr;
                                 return true;
                               }),
                _scenes.end());
  // The earliest loaded scene takes over. With none left but _dontDestroyScene, the active scene
  // stays null until the next load.
  if (_activeScene == nullptr) {
    for (const auto& scene : _scenes) {
      if (scene->_loaded && scene.get() != _dontDestroyScene) {
        _activeScene = scene.get();
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// SceneManager facade

namespace {
// A scene name is a plain file name: no folders, no dots at the start, nothing hidden.
bool IsPlainName(const std::string& name) {
  // "Level 2" and "level_2.v1" pass; an empty name, ".hidden" and "a/b" do not, the last because a
  // slash is not in the set below.
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

// True means only that the request is queued. The scene is built later in CompleteLoads, where the
// build can still fail and is then logged.
bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  Engine& engine = Engine::Current();
  if (!IsPlainName(name)) {
    Log::Error("[scenes] refused to load '" + Log::Escape(name) +
               "': a scene name is a plain name, not a path");
    return false;
  }
  if (engine._sceneSource == nullptr || !engine._sceneSource->HasScene(name)) {
    Log::Error("[scenes] cannot load '" + Log::Escape(name) + "': no scene of that name exists");
    return false;
  }
  engine._pendingLoads.push_back({name, mode});
  return true;
}

// The scene drops out of lookups at once, but its objects live on until ProcessUnloads. A second
// call with the same name returns false, unless another loaded scene shares it.
bool SceneManager::UnloadScene(const std::string& name) {
  Engine& engine = Engine::Current();
  Scene* scene = engine.FindLoaded(name);
  if (scene == nullptr) {
    return false;
  }
  scene->_loaded = false;
  scene->_unloading = true;
  Trace::Record("scene_unloaded", {{"name", name}});
  return true;
}

// The name is passed back even if no such scene is loaded; the scene pointer is then null.
SceneInfo SceneManager::GetSceneByName(const std::string& name) {
  Scene* scene = Engine::Current().FindLoaded(name);
  return SceneInfo{name, scene != nullptr, scene};
}

Scene* SceneManager::ActiveScene() { return Engine::Current()._activeScene; }

// On false the current active scene stays in place.
bool SceneManager::SetActiveScene(Scene* scene) {
  Engine& engine = Engine::Current();
  if (scene == nullptr || !scene->_loaded || scene->_unloading ||
      scene == engine._dontDestroyScene) {
    return false;
  }
  engine._activeScene = scene;
  return true;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
  Engine& engine = Engine::Current();
  std::vector<Scene*> scenes;
  for (const auto& scene : engine._scenes) {
    if (scene->_loaded && !scene->_unloading && scene.get() != engine._dontDestroyScene) {
      scenes.push_back(scene.get());
    }
  }
  return scenes;
}

void SceneManager::MoveObjectToScene(SceneObject& object, Scene& scene) {
  Engine& engine = Engine::Current();
  if (object.GetTransform().Parent() != nullptr) {
    Log::Error("[scenes] only a root object can move to another scene: '" + object.Path() + "'");
    return;
  }
  Scene* from = object.GetScene();
  if (from == &scene) {
    return;
  }
  // Each object is owned separately by its scene, so the children have to be handed over along
  // with the root.
  std::vector<SceneObject*> objects;
  object.VisitDepthFirst(true, [&](const SceneObject& o) {
    objects.push_back(const_cast<SceneObject*>(&o));
    return true;
  });
  for (SceneObject* o : objects) {
    // Null comes back for an object that the old scene does not hold; such an object is not
    // adopted.
    std::unique_ptr<SceneObject> owned = from ? from->Release(o) : nullptr;
    if (owned) scene.Adopt(std::move(owned));
  }
  engine.RefreshSubtree(object);
}

}  // namespace engine
