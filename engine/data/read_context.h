#pragma once

#include "engine/core/scene_object.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine::data {

using Json = nlohmann::json;

/// How a reference in a file points at an object: by the id of an object in the same file, or
/// by its path of names from the file's roots, optionally followed by a path of child names.
struct ObjectRefSpec {
  std::string id;
  std::string path;
  std::string child;
  std::string component;  // a component type name, when the reference wants a specific one
  std::string templateName;  // a reference to a template (for copies made at run time)
};

/// Finds the object a reference refSpec points at; given by the loader.
using ObjectResolver = std::function<SceneObject*(const ObjectRefSpec&, std::string& error)>;

/// State of one field read: where it happens (for messages) and what to finish once every object
/// of the file exists (references).
class ReadContext {
 public:
  /// Records a failure of the current field; returns false for `return ctx.Fail(...)`.
  bool Fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }
  /// Queues work that needs every object of the file (reference resolution).
  void Defer(std::function<bool(ReadContext&)> work) {
    deferred.push_back({std::move(work), Where(), component, field});
  }
  /// The path of the object being read: object's path when set (worked out only when asked,
  /// since most reads never need it), else objectPath.
  std::string Where() const { return object != nullptr ? object->Path() : objectPath; }

  /// Message of the first failure.
  std::string error;
  /// Where the current read happens, for messages: the object being read, or a path.
  const SceneObject* object = nullptr;
  std::string objectPath;
  std::string component;
  std::string field;
  ObjectResolver resolve;

  struct Deferred {
    std::function<bool(ReadContext&)> work;
    std::string objectPath;
    std::string component;
    std::string field;
  };
  std::vector<Deferred> deferred;
};

/// Reads a reference refSpec from a field value: null, "id", {"ref": id}, {"path": "A/B"},
/// with optional "child" and "component", or {"template": name}. Returns nullopt for null.
bool ParseRefSpec(const Json& value, std::optional<ObjectRefSpec>& refSpec, ReadContext& ctx);

}  // namespace engine::data
