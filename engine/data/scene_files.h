#pragma once

#include "engine/base/result.h"
#include "engine/core/scene_manager.h"
#include "engine/data/assets_folder.h"
#include "engine/data/read_context.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::data {

/// Builds scenes and templates from the JSON files of an assets folder:
/// assets/scenes/NAME.json and assets/templates/NAME.json.
///
/// A scene file is {"objects": [object, ...]}; a template file is {"object": object}. An object is
/// {"name", "id", "layer", "tag", "active", "position", "rotation" (Euler degrees), "scale",
///  "components": [{"type": T, "enabled": bool, field: value, ...}], "children": [object, ...]},
/// or a template instance {"template": NAME, ...} whose keys override the template's root, with
/// "overrides": {"child/path": {...}} for objects inside it.
/// A broken file stops the build with one message naming the file, the object path, the field
/// and the fault.
class SceneFiles : public SceneSource {
 public:
  /// Deepest nesting of objects a scene accepts, counting the levels that templates add: the
  /// hierarchy's walks recurse per level.
  static constexpr int kMaxDepth = 100;
  /// Most objects one load may make, the objects of every template it places included: a few
  /// hundred bytes of templates that place each other ten times over would otherwise make
  /// billions.
  static constexpr int kMaxObjectsPerLoad = 200000;
  /// Deepest nesting of templates inside templates one load accepts (a template whose root is
  /// an instance of another adds no level of objects, so kMaxDepth alone does not bound it).
  static constexpr int kMaxTemplateNesting = 100;

  explicit SceneFiles(std::string assetsDir);
  ~SceneFiles() override;

  /// True when name is a plain name and assets/scenes/name.json exists.
  bool HasScene(const std::string& name) const override;
  /// Builds the named scene into scene; see SceneSource.
  std::optional<std::string> Build(const std::string& name, Scene& scene) override;
  /// Builds a scene from JSON text; label names it in messages (tests, tools).
  std::optional<std::string> BuildFromText(const std::string& label, const std::string& text,
                                           Scene& scene);
  /// The root of template name, built once into the engine's template scene.
  Result<SceneObject*> Template(const std::string& name);
  /// Supplies a template's text without a file (tests); it wins over a file of the same name.
  void AddTemplateText(const std::string& name, const std::string& text);
  /// The assets folder.
  const std::string& AssetsDir() const { return _assetsDir; }

  /// True for a name that can be a file name in one folder: letters, digits, '_', '-', '.', ' ',
  /// not starting with '.', at most 128 characters.
  static bool IsPlainName(const std::string& name);

 private:
  struct FileScope;
  std::optional<std::string> BuildObjects(const std::string& label, const Json& root, Scene& scene);
  bool BuildObject(const Json& entry, Transform* parent, Scene& scene, FileScope& scope,
                   SceneObject*& out);
  bool BuildTemplateInstance(const std::string& name, Transform* parent, Scene& scene,
                             FileScope& outer, SceneObject*& out);
  bool ApplyEntry(const Json& entry, SceneObject& object, Scene& scene, FileScope& scope,
                  bool instance);
  bool ApplyComponents(const Json& list, SceneObject& object, FileScope& scope, bool instance);
  bool FinishScope(FileScope& scope);
  SceneObject* Resolve(const ObjectRefSpec& refSpec, FileScope& scope, std::string& error);
  /// The parsed text of template name, read and parsed once per build however often the scene
  /// places it; valid until the outermost build ends.
  Result<const Json*> TemplateJson(const std::string& name);
  bool Fail(FileScope& scope, const std::string& objectPath, const std::string& what);

  std::string _assetsDir;
  std::unordered_map<std::string, Ref<SceneObject>> _templates;
  std::unordered_map<std::string, std::string> _templateTexts;
  std::vector<std::string> _templateStack;
  std::string _error;
  // Templates parsed during the build under way. Dropped when the outermost build ends, so a
  // template file edited between two loads is read again.
  std::unordered_map<std::string, Json> _parsedTemplates;
  int _buildDepth = 0;
  // Objects made since the outermost build began (kMaxObjectsPerLoad).
  int _objectsBuilt = 0;
  class BuildScope {
   public:
    explicit BuildScope(SceneFiles& files) : _files(files) {
      if (_files._buildDepth++ == 0) _files._objectsBuilt = 0;
    }
    ~BuildScope() {
      if (--_files._buildDepth == 0) _files._parsedTemplates.clear();
    }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    SceneFiles& _files;
  };
};

}  // namespace engine::data
