/*
 * Keeps the engine's list of scenes, from a load by name to teardown. Both directions work in two
 * steps: LoadScene checks the name and queues a request that CompleteLoads later hands to LoadNow,
 * while UnloadScene only flips flags and leaves the destruction to ProcessUnloads. The _loaded and
 * _unloading flags carry the state in between, so a marked scene drops out of lookups while its
 * objects still exist. The _dontDestroyScene is passed over by lookups, replacing loads and the
 * choice of active scene.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Scene

Scene::~Scene() {
  // Outside the engine's care (a failed build, the templates, shutdown): no lifecycle calls.
  _roots.clear();
  // Pops from the back so that the newest object dies first; clear() would leave the order to the
  // library.
  while (!_objects.empty()) {
    _objects.pop_back();
  }
}

std::vector<SceneObject*> Scene::Roots() const { return _roots; }

SceneObject* Scene::CreateObject(const std::string& name) {
  auto object = std::make_unique<SceneObject>(name);
  SceneObject* raw = object.get();
  Adopt(std::move(object));
  return raw;
}

SceneObject* Scene::FindRoot(const std::string& name) const {
  for (SceneObject* root : _roots) {
    if (root->Name() == name) return root;
  }
  return nullptr;
}

void Scene::Adopt(std::unique_ptr<SceneObject> object) {
  object->_scene = this;
  // Children are owned here too, but only an object without a parent enters _roots, so the parent
  // link must be right before this call.
  if (object->GetTransform().Parent() == nullptr) {
    _roots.push_back(object.get());
  }
  _objects.push_back(std::move(object));
}

// Gives up ownership: the caller must keep the result, or the object is destroyed. Returns nullptr
// when this scene does not own the object.
std::unique_ptr<SceneObject> Scene::Release(SceneObject* object) {
  auto root = std::find(_roots.begin(), _roots.end(), object);
  if (root != _roots.end()) {
    _roots.erase(root);
  }
  auto it = std::find_if(_objects.begin(), _objects.end(),
                         [&](const auto& owned) { return owned.get() == object; });
  if (it == _objects.end()) {
    return nullptr;
  }
  std::unique_ptr<SceneObject> owned = std::move(*it);
  _objects.erase(it);
  owned->_scene = nullptr;
  return owned;
}

// ---------------------------------------------------------------------------------------------
// Loading and unloading

Scene* Engine::FindLoaded(const std::string& name) const {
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
  // Requests run in the order asked: single A followed by single B loads A, then replaces it with
  // B.
  for (const LoadRequest& request : requests) {
    LoadNow(request.name, request.mode);
  }
}

Scene* Engine::LoadNow(const std::string& name, LoadSceneMode mode) {
  if (_sceneSource == nullptr) {
    Log::Error("[scenes] cannot load '" + name + "': no scene source is set");
    return nullptr;
  }
  // Built outside _scenes, so the list of replaced scenes below cannot include it.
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
      // A scene already marked by UnloadScene had its trace event written there, so it is not
      // recorded a second time.
      bool wasLoaded = old->_loaded && !old->_unloading;
      old->_loaded = false;
      old->_unloading = true;
      if (wasLoaded) {
        Trace::Record("scene_unloaded", {{"name", old->_name}});
      }
      // Roots() returns a copy, so changes to _roots during the destroy calls do not disturb this
      // loop.
      for (SceneObject* root : old->Roots()) {
        DestroyNow(*root, old->_running);
      }
    }
    // Must come before the erase, which frees the scenes that the replaced pointers refer to.
    ProcessDestroys();
    _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(),
                                 [&](const auto& s) {
                                   return std::find(replaced.begin(), replaced.end(), s.get()) !=
                                          replaced.end();
                                 }),
                  _scenes.end());
    // The scene it pointed at has just been freed; the new one takes its place below.
    _activeScene = nullptr;
    _timeState.levelLoadTime = _timeState.time;
  }
  // Taken before the move empties the unique_ptr; the scene itself stays at the same address.
  Scene* raw = scene.get();
  raw->_loaded = true;
  raw->_running = true;
  _scenes.push_back(std::move(scene));
  if (mode == LoadSceneMode::Single || _activeScene == nullptr) {
    _activeScene = raw;
  }
  Trace::Record("scene_loaded",
                {{"name", name}, {"mode", mode == LoadSceneMode::Single ? "single" : "additive"}});
  // Every root gets its active state before the first subtree is refreshed. Ref is used instead of
  // a raw pointer so that a root destroyed while an earlier one is refreshed reads as none and is
  // skipped.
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
  // The scenes stay in _scenes until their pending destroys have run; only then does the erase
  // free them.
  ProcessDestroys();
  _scenes.erase(std::remove_if(_scenes.begin(), _scenes.end(),
                               [&](const auto& scene) {
                                 if (!scene->_unloading) return false;
                                 // Cleared before the scene is freed, which also triggers the
                                 // search for a successor below.
                                 if (_activeScene == scene.get()) _activeScene = nullptr;
                                 return true;
                               }),
                _scenes.end());
  // The earliest loaded scene still in the list takes over; with none left, the active scene stays
  // null until a load or SetActiveScene sets one.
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
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    // Spelled-out ASCII ranges keep the test independent of the locale. "Level 2" passes, while
    // "maps/Level 2" fails at the slash.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  Engine& engine = Engine::Current();
  if (!IsPlainName(name)) {
    Log::Error("[scenes] refused to load '" + name + "': a scene name is a plain name, not a path");
    return false;
  }
  if (engine._sceneSource == nullptr || !engine._sceneSource->HasScene(name)) {
    Log::Error("[scenes] cannot load '" + name + "': no scene of that name exists");
    return false;
  }
  // True means queued, not loaded: Build can still fail when the request is carried out, and that
  // shows only in the log.
  engine._pendingLoads.push_back({name, mode});
  return true;
}

bool SceneManager::UnloadScene(const std::string& name) {
  Engine& engine = Engine::Current();
  Scene* scene = engine.FindLoaded(name);
  if (scene == nullptr) {
    return false;
  }
  // From here FindLoaded skips the scene, so a repeated call cannot unload it twice. _activeScene
  // may still point at it until ProcessUnloads runs.
  scene->_loaded = false;
  scene->_unloading = true;
  Trace::Record("scene_unloaded", {{"name", name}});
  return true;
}

SceneInfo SceneManager::GetSceneByName(const std::string& name) {
  Scene* scene = Engine::Current().FindLoaded(name);
  return SceneInfo{name, scene != nullptr, scene};
}

Scene* SceneManager::ActiveScene() { return Engine::Current()._activeScene; }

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
  // Collected first, so that ownership changes hands only after the walk is over.
  std::vector<SceneObject*> objects;
  object.VisitDepthFirst(true, [&](const SceneObject& o) {
    objects.push_back(const_cast<SceneObject*>(&o));
    return true;
  });
  for (SceneObject* o : objects) {
    // A scene owns each object separately, so the whole subtree must move one by one. Parent links
    // stay intact, which is why Adopt puts only the top object into the new scene's roots, at the
    // end.
    std::unique_ptr<SceneObject> owned = from ? from->Release(o) : nullptr;
    if (owned) scene.Adopt(std::move(owned));
  }
  // Runs last, when every object of the subtree already points at its new scene.
  engine.RefreshSubtree(object);
}

}  // namespace engine
