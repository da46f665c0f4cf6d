/*
 * Turns scene and template JSON into objects in two passes. The first walks the entries depth
 * first: BuildObject makes an object, ApplyEntry sets its keys, components, children and
 * overrides, and goes back to BuildObject for each child. The second, FinishScope, runs the
 * reference work queued meanwhile, once the file's objects exist. Each scene load and each
 * template instance has its own FileScope, so ids do not cross between them. Failures travel up as
 * false while _error keeps the message.
 */
#include "engine/data/scene_files.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/data/component_registry.h"
#include "engine/data/json_file.h"
#include "engine/data/project.h"

#include <cstdlib>
#include <filesystem>

namespace engine::data {

namespace fs = std::filesystem;

// What one file gathers while it is built: the ids and roots Resolve searches, and the work queued
// in ctx. A template instance gets a fresh one, so two instances with the same inner id do not
// clash.
struct SceneFiles::FileScope {
  std::string label;
  std::unordered_map<std::string, Ref<SceneObject>> ids;
  std::vector<Ref<SceneObject>> roots;
  ReadContext ctx;
};

SceneFiles::SceneFiles(std::string assetsDir) : _assetsDir(std::move(assetsDir)) {}
SceneFiles::~SceneFiles() = default;

bool SceneFiles::IsPlainName(const std::string& name) {
  // Names are joined into file paths, so slashes are not among the allowed characters, and
  // refusing a leading dot rules out "..". "level 1.b" passes, "a/b" does not.
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

bool SceneFiles::HasScene(const std::string& name) const {
  if (!IsPlainName(name)) return false;
  // With an error_code, a file system error counts as no scene instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(fs::path(_assetsDir) / "scenes" / (name + ".json"), ec);
}

std::optional<std::string> SceneFiles::Build(const std::string& name, Scene& scene) {
  if (!IsPlainName(name)) {
    return "refused scene name '" + Log::Escape(name) +
           "': a scene name is a plain name, not a path";
  }
  std::string path = (fs::path(_assetsDir) / "scenes" / (name + ".json")).string();
  std::string label = "scenes/" + name + ".json";
  Result<std::string> text = ReadTextFile(path);
  // Recognises a failed open by the words ReadTextFile puts in its error, so the two texts must
  // change together.
  if (!text)
    return label + ": " +
           (text.Error().find("cannot open") != std::string::npos
                ? std::string("no such scene file")
                : text.Error());
  return BuildFromText(label, text.Value(), scene);
}

std::optional<std::string> SceneFiles::BuildFromText(const std::string& label,
                                                     const std::string& text, Scene& scene) {
  Result<Json> parsed = ParseJson(text, label);
  if (!parsed) return parsed.Error();
  return BuildObjects(label, parsed.Value(), scene);
}

std::optional<std::string> SceneFiles::BuildObjects(const std::string& label, const Json& root,
                                                    Scene& scene) {
  BuildScope build(*this);
  // Fail keeps the first message and BuildTemplateInstance searches the stack, so leftovers from
  // an earlier load would hide a new error or refuse a template wrongly.
  _error.clear();
  _templateStack.clear();
  FileScope scope;
  scope.label = label;
  if (!root.is_object()) {
    return label + ": expected an object with \"objects\" at the top";
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() != "objects" && it.key() != "name") {
      return label + ": unknown key '" + it.key() + "' at the top";
    }
  }
  const Json* objects = root.contains("objects") ? &root["objects"] : nullptr;
  if (objects == nullptr || !objects->is_array()) {
    return label + ": \"objects\" must be a list of objects";
  }
  for (const Json& entry : *objects) {
    SceneObject* object = nullptr;
    if (!BuildObject(entry, nullptr, scene, scope, object)) return _error;
  }
  // Runs after the whole list, so that an entry may refer to one further down the file.
  if (!FinishScope(scope)) return _error;
  return std::nullopt;
}

// The first message wins, as the innermost call fails first and knows the exact place. Returns
// false so that callers can write return Fail(...).
bool SceneFiles::Fail(FileScope& scope, const std::string& objectPath, const std::string& what) {
  if (_error.empty()) {
    _error = scope.label + ": object '" + objectPath + "': " + what;
  }
  return false;
}

// Makes a new object or a template instance, then applies the entry's keys to it. The object hangs
// under its parent before ApplyEntry runs, so that paths in messages are complete. out is set only
// on success.
bool SceneFiles::BuildObject(const Json& entry, Transform* parent, Scene& scene, FileScope& scope,
                             SceneObject*& out) {
  // The object's path for messages, made only when one is written.
  auto where = [&]() -> std::string {
    const Json* name = nullptr;
    if (entry.is_object()) {
      auto found = entry.find("name");
      if (found != entry.end() && found->is_string()) name = &*found;
    }
    // The object does not exist yet, so its name comes from the entry: under Room/Table, an entry
    // named Cup gives Room/Table/Cup, and one without a usable name gives Room/Table/?.
    std::string last = name != nullptr ? name->get<std::string>() : std::string("?");
    return parent ? parent->GetSceneObject().Path() + "/" + last : last;
  };
  if (!entry.is_object()) {
    return Fail(scope, where(), "expected an object, found " + detail::JsonTypeName(entry));
  }
  // Counts the real ancestors, not the nesting in this file, so levels that come from surrounding
  // templates count too. A root has depth 0.
  int depth = 0;
  for (const Transform* t = parent; t != nullptr; t = t->Parent()) ++depth;
  if (depth >= kMaxDepth) {
    return Fail(scope, where(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  SceneObject* object = nullptr;
  auto templateName = entry.find("template");
  bool instance = templateName != entry.end();
  if (instance) {
    if (!templateName->is_string()) return Fail(scope, where(), "'template' must be a name");
    if (!BuildTemplateInstance(templateName->get<std::string>(), parent, scene, scope, object)) {
      if (_error.empty()) Fail(scope, where(), "template failed");
      return false;
    }
  } else {
    // An instance adds nothing to the count itself, because its objects pass through this branch
    // when the template's entries are built.
    if (++_objectsBuilt > kMaxObjectsPerLoad) {
      return Fail(scope, where(),
                  "more than " + std::to_string(kMaxObjectsPerLoad) +
                      " objects in one load, those of its templates included");
    }
    object = scene.CreateObject("Object");
    if (parent) object->GetTransform().SetParent(parent, false);
  }
  // A parentless template instance is a root of the outer file too, so that file's path references
  // can start at it.
  if (!parent) scope.roots.emplace_back(object);
  if (!ApplyEntry(entry, *object, scene, scope, instance)) return false;
  out = object;
  return true;
}

namespace {

// The keys an object entry may have.
enum class EntryKey {
  Name,
  Template,
  Components,
  Children,
  Overrides,
  Id,
  Layer,
  Tag,
  Active,
  Position,
  Rotation,
  Scale,
  Unknown
};

// Which key of an object entry text is, by its length first (a scene has thousands of entries).
EntryKey KeyOf(const std::string& key) {
  auto is = [&](const char* name) { return key.compare(name) == 0; };
  // A key placed under the wrong length would come out as Unknown, so a new one belongs in the
  // case of its letter count.
  switch (key.size()) {
    case 2:
      return is("id") ? EntryKey::Id : EntryKey::Unknown;
    case 3:
      return is("tag") ? EntryKey::Tag : EntryKey::Unknown;
    case 4:
      return is("name") ? EntryKey::Name : EntryKey::Unknown;
    case 5:
      if (is("layer")) return EntryKey::Layer;
      return is("scale") ? EntryKey::Scale : EntryKey::Unknown;
    case 6:
      return is("active") ? EntryKey::Active : EntryKey::Unknown;
    case 8:
      if (is("position")) return EntryKey::Position;
      if (is("rotation")) return EntryKey::Rotation;
      if (is("template")) return EntryKey::Template;
      return is("children") ? EntryKey::Children : EntryKey::Unknown;
    case 9:
      return is("overrides") ? EntryKey::Overrides : EntryKey::Unknown;
    case 10:
      return is("components") ? EntryKey::Components : EntryKey::Unknown;
    default:
      return EntryKey::Unknown;
  }
}

}  // namespace

// Applies plain keys as they are met, then components, children and overrides in that order,
// whatever their order in the JSON, so that an override can reach children this same entry added.
// instance is true for a template instance and for an override inside one: components are then
// changed in place and 'overrides' is allowed.
bool SceneFiles::ApplyEntry(const Json& entry, SceneObject& object, Scene& scene, FileScope& scope,
                            bool instance) {
  // Layer and tag names are checked against the settings in use now, so SetCurrent has to come
  // before a load that relies on them.
  const Project& project = Project::Current();
  // The name goes first because later messages show object.Path().
  if (auto name = entry.find("name"); name != entry.end()) {
    if (!name->is_string()) return Fail(scope, object.Path(), "'name' must be text");
    object.SetName(name->get<std::string>());
  }
  const Json* components = nullptr;
  const Json* children = nullptr;
  const Json* overrides = nullptr;
  ReadContext& ctx = scope.ctx;
  ctx.object = &object;
  ctx.component.clear();
  auto failField = [&](const char* field) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, wrongly) about the same text
    // built as "'" + std::string(field) + ...
    std::string message = "'";
    message.append(field).append("': ").append(ctx.error);
    // ReadContext::Fail keeps its first error, so text left here would stand in for the next one.
    ctx.error.clear();
    return Fail(scope, object.Path(), message);
  };
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    const EntryKey kind = KeyOf(key);
    if (kind == EntryKey::Name || kind == EntryKey::Template) continue;
    if (kind == EntryKey::Components) {
      components = &value;
    } else if (kind == EntryKey::Children) {
      children = &value;
    } else if (kind == EntryKey::Overrides) {
      overrides = &value;
    } else if (kind == EntryKey::Id) {
      if (!value.is_string() || value.get<std::string>().empty()) {
        return Fail(scope, object.Path(), "'id' must be non-empty text");
      }
      std::string id = value.get<std::string>();
      // On an instance, the id names the instance's root for the outer file; ids inside the
      // template stay in the template's own scope.
      if (scope.ids.count(id))
        return Fail(scope, object.Path(), "the id '" + id + "' is used twice");
      scope.ids[id] = &object;
    } else if (kind == EntryKey::Layer) {
      int layer = -1;
      if (value.is_string()) {
        layer = project.NameToLayer(value.get<std::string>());
        if (layer < 0)
          return Fail(scope, object.Path(), "unknown layer '" + value.get<std::string>() + "'");
      } else if (value.is_number_integer()) {
        layer = value.get<int>();
        if (layer < 0 || layer > 31)
          return Fail(scope, object.Path(), "layer " + value.dump() + " is not in 0..31");
      } else {
        return Fail(scope, object.Path(), "'layer' must be a layer name or number");
      }
      object.SetLayer(layer);
    } else if (kind == EntryKey::Tag) {
      if (!value.is_string()) return Fail(scope, object.Path(), "'tag' must be text");
      if (!project.HasTag(value.get<std::string>())) {
        return Fail(scope, object.Path(), "unknown tag '" + value.get<std::string>() + "'");
      }
      object.SetTag(value.get<std::string>());
    } else if (kind == EntryKey::Active) {
      bool active = true;
      if (!FieldCodec<bool>::Read(value, active, ctx)) return failField("active");
      object.SetActive(active);
    } else if (kind == EntryKey::Position) {
      Vec3 position;
      if (!FieldCodec<Vec3>::Read(value, position, ctx)) return failField("position");
      object.GetTransform().SetLocalPosition(position);
    } else if (kind == EntryKey::Rotation) {
      Quat rotation;
      if (!FieldCodec<Quat>::Read(value, rotation, ctx)) return failField("rotation");
      object.GetTransform().SetLocalRotation(rotation);
    } else if (kind == EntryKey::Scale) {
      Vec3 scale;
      if (!FieldCodec<Vec3>::Read(value, scale, ctx)) return failField("scale");
      object.GetTransform().SetLocalScale(scale);
    } else {
      return Fail(scope, object.Path(), "unknown key '" + key + "'");
    }
  }
  if (components != nullptr) {
    if (!ApplyComponents(*components, object, scope, instance)) return false;
  }
  if (children != nullptr) {
    if (!children->is_array()) return Fail(scope, object.Path(), "'children' must be a list");
    for (const Json& child : *children) {
      SceneObject* built = nullptr;
      if (!BuildObject(child, &object.GetTransform(), scene, scope, built)) return false;
    }
  }
  if (overrides != nullptr) {
    if (!instance) return Fail(scope, object.Path(), "'overrides' needs a template instance");
    if (!overrides->is_object())
      return Fail(scope, object.Path(), "'overrides' must map child paths to objects");
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
      // Each path is looked up after the earlier overrides were applied, so one that renames a
      // child changes the path later ones need.
      Transform* target = object.GetTransform().Find(it.key());
      if (target == nullptr) {
        return Fail(scope, object.Path(), "no child '" + it.key() + "' to override");
      }
      if (!it.value().is_object())
        return Fail(scope, target->GetSceneObject().Path(), "an override must be an object");
      // ApplyEntry passes over 'template', so without this check it would be ignored silently.
      if (it.value().contains("template") || it.value().contains("id")) {
        return Fail(scope, target->GetSceneObject().Path(),
                    "an override cannot set 'template' or 'id'");
      }
      if (!ApplyEntry(it.value(), target->GetSceneObject(), scene, scope, true)) return false;
    }
  }
  return true;
}

// Finds or adds each listed component and reads its fields. ctx names the object, component and
// field during the read, because Defer copies them into queued work for later messages.
bool SceneFiles::ApplyComponents(const Json& list, SceneObject& object, FileScope& scope,
                                 bool instance) {
  if (!list.is_array()) return Fail(scope, object.Path(), "'components' must be a list");
  ReadContext& ctx = scope.ctx;
  for (const Json& entry : list) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      return Fail(scope, object.Path(), "a component entry needs a \"type\" name");
    }
    std::string typeName = entry["type"].get<std::string>();
    const ComponentType* type = ComponentTypes::FindByName(typeName);
    if (type == nullptr || FieldsOfType(*type) == nullptr) {
      return Fail(scope, object.Path(), "unknown component type '" + typeName + "'");
    }
    Component* component = nullptr;
    if (instance) {
      // An entry for a type the instance already has changes that component instead of adding a
      // second. A type it lacks is added below.
      component = detail::FindComponentByName(object, typeName);
    }
    if (component == nullptr) {
      if (type->type == typeid(Transform)) {
        // An object already has its Transform, so an entry for it writes to that one, in an
        // instance or not.
        component = &object.GetTransform();
      } else {
        component = object.AddComponent(*type);
      }
      if (component == nullptr)
        return Fail(scope, object.Path(), "cannot make component " + typeName);
    }
    if (entry.contains("enabled")) {
      if (!entry["enabled"].is_boolean()) {
        return Fail(scope, object.Path(), typeName + " field 'enabled': expected true or false");
      }
      component->SetEnabled(entry["enabled"].get<bool>());
    }
    ctx.object = &object;
    ctx.component = typeName;
    ctx.field.clear();
    if (!ReadComponentFields(*type, *component, entry, ctx)) {
      std::string message = typeName + " field '" + ctx.field + "': " + ctx.error;
      ctx.error.clear();
      return Fail(scope, object.Path(), message);
    }
    ctx.component.clear();
    ctx.field.clear();
  }
  return true;
}

// Runs the queued reference work, so the scope's objects must all be built before the call.
// ctx.resolve holds a reference to scope and must not be used after scope is gone.
bool SceneFiles::FinishScope(FileScope& scope) {
  ReadContext& ctx = scope.ctx;
  ctx.resolve = [this, &scope](const ObjectRefSpec& refSpec, std::string& error) {
    return Resolve(refSpec, scope, error);
  };
  // Resolving may queue more (never today, but cheap to allow): index loop.
  for (size_t i = 0; i < ctx.deferred.size(); ++i) {
    // A copy, because work that queues more could make the vector move its storage under a
    // reference.
    ReadContext::Deferred work = ctx.deferred[i];
    // With object null, Where() answers with the path recorded when the work was queued.
    ctx.object = nullptr;
    ctx.objectPath = work.objectPath;
    ctx.component = work.component;
    ctx.field = work.field;
    if (!work.work(ctx)) {
      std::string field = work.component.empty() ? "'" + work.field + "'"
                                                 : work.component + " field '" + work.field + "'";
      std::string message = field + ": " + ctx.error;
      ctx.error.clear();
      return Fail(scope, work.objectPath, message);
    }
  }
  ctx.deferred.clear();
  return true;
}

// Picks a starting object by template, else by id, else by path, then follows child from it
// whichever way it was found. refSpec.component is not looked at here. A null result comes with
// error filled in.
SceneObject* SceneFiles::Resolve(const ObjectRefSpec& refSpec, FileScope& scope,
                                 std::string& error) {
  SceneObject* object = nullptr;
  if (!refSpec.templateName.empty()) {
    Result<SceneObject*> root = Template(refSpec.templateName);
    if (!root) {
      error = root.Error();
      return nullptr;
    }
    object = root.Value();
  } else if (!refSpec.id.empty()) {
    auto it = scope.ids.find(refSpec.id);
    if (it == scope.ids.end() || !it->second) {
      error = "no object with id '" + refSpec.id + "' in this file";
      return nullptr;
    }
    object = it->second.Get();
  } else {
    // For Room/Table/Cup, first is Room, sought among the roots in file order, and Find gets
    // Table/Cup. A path of one name stops at the root. When roots share a name, the first is the
    // only one tried.
    std::string first = refSpec.path.substr(0, refSpec.path.find('/'));
    for (const Ref<SceneObject>& root : scope.roots) {
      if (root && root->Name() == first) {
        object = root.Get();
        break;
      }
    }
    if (object && first.size() < refSpec.path.size()) {
      Transform* t = object->GetTransform().Find(refSpec.path.substr(first.size() + 1));
      object = t ? &t->GetSceneObject() : nullptr;
    }
    if (object == nullptr) {
      error = "no object at path '" + refSpec.path + "' in this file";
      return nullptr;
    }
  }
  if (!refSpec.child.empty()) {
    Transform* t = object->GetTransform().Find(refSpec.child);
    if (t == nullptr) {
      error = "'" + object->Path() + "' has no child '" + refSpec.child + "'";
      return nullptr;
    }
    object = &t->GetSceneObject();
  }
  return object;
}

// Looks in the parsed cache, then in texts from AddTemplateText, then on disk, so an added text
// takes the place of a file of the same name. Failures are not cached. The pointer lasts until the
// entry is erased.
Result<const Json*> SceneFiles::TemplateJson(const std::string& name) {
  std::string label = "templates/" + name + ".json";
  if (!IsPlainName(name)) {
    return Result<const Json*>::Failure("refused template name '" + Log::Escape(name) +
                                        "': not a plain name");
  }
  auto parsed = _parsedTemplates.find(name);
  if (parsed != _parsedTemplates.end()) return &parsed->second;
  Result<Json> json = [&] {
    auto text = _templateTexts.find(name);
    if (text != _templateTexts.end()) return ParseJson(text->second, label);
    std::string path = (fs::path(_assetsDir) / "templates" / (name + ".json")).string();
    Result<std::string> file = ReadTextFile(path);
    if (!file) return Result<Json>::Failure(label + ": no such template file");
    return ParseJson(file.Value(), label);
  }();
  if (!json) return Result<const Json*>::Failure(json.Error());
  // A node-based map: the address stays valid while nested templates add their own entries.
  return &_parsedTemplates.emplace(name, std::move(json.Value())).first->second;
}

// Builds a new copy of the template under parent and resolves the template's own references before
// returning. outer serves only for messages; the caller then lays its entry's keys over the
// result.
bool SceneFiles::BuildTemplateInstance(const std::string& name, Transform* parent, Scene& scene,
                                       FileScope& outer, SceneObject*& out) {
  std::string where = parent ? parent->GetSceneObject().Path() + "/" + name : name;
  // If A holds B and B holds A, the stack is A, B when A is asked for again, and the load stops
  // here instead of recursing. The same template twice side by side passes, as each is popped when
  // done.
  for (const std::string& open : _templateStack) {
    if (open == name) return Fail(outer, where, "template '" + name + "' contains itself");
  }
  if (_templateStack.size() >= static_cast<size_t>(kMaxTemplateNesting)) {
    return Fail(outer, where,
                "templates nested deeper than " + std::to_string(kMaxTemplateNesting) + " levels");
  }
  Result<const Json*> json = TemplateJson(name);
  if (!json) {
    if (_error.empty()) _error = outer.label + ": object '" + where + "': " + json.Error();
    return false;
  }
  const Json& root = *json.Value();
  FileScope scope;
  scope.label = "templates/" + name + ".json";
  if (!root.is_object() || !root.contains("object") || root.size() != 1) {
    _error = scope.label + ": expected {\"object\": {...}} at the top";
    return false;
  }
  _templateStack.push_back(name);
  SceneObject* object = nullptr;
  // FinishScope is skipped when the build failed, and otherwise runs while name still counts as
  // open. The pop below happens either way.
  bool ok = BuildObject(root["object"], parent, scene, scope, object) && FinishScope(scope);
  _templateStack.pop_back();
  if (!ok) return false;
  out = object;
  return true;
}

// Gives the one shared object that template references point at, unlike BuildTemplateInstance,
// which makes a new one per call. A cached entry whose Ref is empty is built again.
Result<SceneObject*> SceneFiles::Template(const std::string& name) {
  auto cached = _templates.find(name);
  if (cached != _templates.end() && cached->second) {
    return cached->second.Get();
  }
  BuildScope build(*this);
  // Built apart first, so that a broken template leaves nothing behind.
  Scene staging("template " + name);
  FileScope scope;
  scope.label = "template reference";
  // A reference can lead here during another load, whose message must neither block this one nor
  // be lost. A moved-from string has unspecified content, hence the clear().
  std::string savedError = std::move(_error);
  _error.clear();
  SceneObject* root = nullptr;
  bool ok = BuildTemplateInstance(name, nullptr, staging, scope, root);
  std::string error = std::move(_error);
  _error = std::move(savedError);
  if (!ok) return Result<SceneObject*>::Failure(error);
  Scene& templates = TemplateScene();
  // The root has to leave staging before staging goes out of scope at the return.
  SceneManager::MoveObjectToScene(*root, templates);
  _templates[name] = root;
  return root;
}

// Drops the parsed JSON and the shared object along with the old text, so the next use starts from
// the new one; instances already built stay as they are. It must not run during a build, which
// holds references into the parsed map.
void SceneFiles::AddTemplateText(const std::string& name, const std::string& text) {
  _templateTexts[name] = text;
  _templates.erase(name);
  _parsedTemplates.erase(name);
}

}  // namespace engine::data
