#pragma once

#include "engine/base/assert.h"
#include "engine/base/log.h"
#include "engine/core/component_type.h"
#include "engine/data/field_codec.h"

#include <memory>
#include <string>

namespace engine::data {

/// The serialized fields of a component type, and how to get from the component to the object
/// its field accessors expect.
struct ComponentFields {
  FieldList list;
  std::function<void*(Component&)> cast;
};

/// Registers component type T under name for scene and template files, with the fields T declares
/// in `static void DeclareFields(FieldBuilder<T>&)`. Registering the same type twice is harmless;
/// a second type under a taken name is a programmer error.
template <class T>
ComponentType& RegisterComponent(const std::string& name) {
  ComponentType& type = ComponentTypes::Of<T>();
  bool named = ComponentTypes::Name(type, name);
  CARGOROAD_ASSERT(named, "two component types registered under one name");
  auto fields = std::make_shared<ComponentFields>();
  fields->list = FieldsOf<T>();
  fields->cast = [](Component& component) -> void* { return &static_cast<T&>(component); };
  type.fields = fields;
  type.remapRefs = [](Component& component, const RefRemap& remap) {
    for (const FieldInfo& field : FieldsOf<T>()) field.remap(&static_cast<T&>(component), remap);
  };
  return type;
}

/// The declared fields of a registered type, or nullptr when it was never registered.
inline const ComponentFields* FieldsOfType(const ComponentType& type) {
  return static_cast<const ComponentFields*>(type.fields.get());
}

/// Reads the fields of one component entry of a file into component (which must be of the
/// registered type type); keys "type" and "enabled" are the entry's own.
bool ReadComponentFields(const ComponentType& type, Component& component, const Json& entry,
                         ReadContext& ctx);

}  // namespace engine::data
