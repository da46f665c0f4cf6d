#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Scene;
class SceneObject;

/// Builds scenes from somewhere (the scene files). Building makes the objects and components
/// and sets their fields, but runs no lifecycle call.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  /// True when a scene of that name exists.
  virtual bool HasScene(const std::string& name) const = 0;
  /// Fills scene with the objects of the named scene. On failure returns one message that says
  /// what and where; the caller throws the partly built scene away.
  virtual std::optional<std::string> Build(const std::string& name, Scene& scene) = 0;
};

/// How a load treats the scenes already loaded.
enum class LoadSceneMode { Single, Additive };

/// What a lookup by name tells.
struct SceneInfo {
  std::string name;
  bool isLoaded = false;
  /// The scene, while it is loaded.
  Scene* scene = nullptr;
  explicit operator bool() const { return scene != nullptr; }
};

/// Loads and unloads scenes by name. A load completes at the start of the next frame; an unload
/// takes the scene out of "loaded" at once and destroys its objects at the end of the frame.
class SceneManager {
 public:
  /// Asks for a load. Returns false, with an error line, for a name that no scene has.
  static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  /// Starts unloading a loaded scene; returns false when no scene of that name is loaded.
  static bool UnloadScene(const std::string& name);
  /// The loaded scene of that name, if any.
  static SceneInfo GetSceneByName(const std::string& name);
  /// The scene last loaded alone (new objects go there).
  static Scene* ActiveScene();
  /// Makes a loaded scene the active one; false when it is not loaded.
  static bool SetActiveScene(Scene* scene);
  /// The loaded scenes, in load order (the scene of kept objects not counted).
  static std::vector<Scene*> LoadedScenes();
  /// Moves a root object into another loaded scene.
  static void MoveObjectToScene(SceneObject& object, Scene& scene);
};

}  // namespace engine
