#pragma once

#include "engine/core/component.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace engine {

/// Maps the handles of a copied object tree to the handles of the copy.
class RefRemap {
 public:
  /// Records that source now has the copy copy.
  void Add(Handle source, Handle copy) { _map[source.index] = {source, copy}; }
  /// The copy of handle, or handle itself when it points outside the copied tree.
  Handle Map(Handle handle) const {
    auto it = _map.find(handle.index);
    return it != _map.end() && it->second.first == handle ? it->second.second : handle;
  }
  /// Rewrites a reference that points into the copied tree.
  template <class T>
  void Apply(Ref<T>& ref) const {
    ref = Ref<T>::FromHandle(Map(ref.GetHandle()));
  }

 private:
  std::unordered_map<uint32_t, std::pair<Handle, Handle>> _map;
};

/// What the engine knows about a component type: how to make it, copy it and fix the references
/// inside a copy, and which per-frame calls it has. The data layer adds its name and fields.
struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  uint32_t callbacks = 0;
  std::function<std::unique_ptr<Component>()> create;
  /// Copies a component of this type; empty when the type cannot be copied.
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  /// Rewrites the references of a copy that point into the copied tree; may be empty.
  std::function<void(Component&, const RefRemap&)> remapRefs;
  /// The data layer's description of the serialized fields (opaque here).
  std::shared_ptr<void> fields;
};

/// The process-wide table of component types.
class ComponentTypes {
 public:
  /// The type record of T, created on first use.
  template <class T>
  static ComponentType& Of() {
    static_assert(std::is_base_of_v<Component, T>);
    static ComponentType& type = Add(typeid(T), [] {
      ComponentType t;
      t.name = typeid(T).name();
      t.type = typeid(T);
      t.callbacks = detail::DetectCallbacks<T>();
      if constexpr (std::is_default_constructible_v<T>) {
        t.create = [] { return std::unique_ptr<Component>(new T()); };
      }
      if constexpr (std::is_copy_constructible_v<T>) {
        t.clone = [](const Component& c) {
          return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
        };
      }
      return t;
    });
    return type;
  }
  /// The type registered under name, or nullptr.
  static const ComponentType* FindByName(const std::string& name);
  /// Registers type under its name for the loaders; a second type with the same name is refused.
  static bool Name(ComponentType& type, const std::string& name);

 private:
  static ComponentType& Add(std::type_index index, const std::function<ComponentType()>& make);
};

}  // namespace engine
