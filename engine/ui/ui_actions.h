#pragma once

#include "engine/core/component.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace engine::ui {

/// The methods of components that interface data may call by name (a button's onClick entries).
/// Game code registers each once at start-up: `UIActions::Register<Menu>("Restart",
/// &Menu::Restart)`. A method is found by its name and the component's type (or a base of it).
class UIActions {
 public:
  /// Makes method callable by name on components of type T (and types derived from it).
  /// Registering the same name for the same type again replaces the call.
  template <class T>
  static void Register(const std::string& method, void (T::*function)()) {
    Register<T>(method, std::function<void(T&)>([function](T& self) { (self.*function)(); }));
  }
  /// Same, with any callable that takes the component.
  template <class T>
  static void Register(const std::string& method, std::function<void(T&)> function) {
    static_assert(std::is_base_of_v<Component, T>, "actions are methods of components");
    Entry entry;
    entry.type = typeid(T);
    entry.cast = [](Component& c) -> void* { return dynamic_cast<T*>(&c); };
    entry.call = [function = std::move(function)](void* self) { function(*static_cast<T*>(self)); };
    Add(method, std::move(entry));
  }

  /// The component that a call of method on target reaches: target itself when its type has the
  /// method; when target is a transform (a reference to a whole object), the first component of
  /// its object that has it. nullptr when none has it.
  static Component* Resolve(Component& target, const std::string& method);
  /// Calls method as Resolve finds it. Returns the error (what and where) when nothing has the
  /// method or the call threw; exceptions never leave.
  static std::optional<std::string> Invoke(Component& target, const std::string& method);
  /// True when some type has registered method.
  static bool IsRegistered(const std::string& method);

 private:
  struct Entry {
    std::type_index type = typeid(void);
    std::function<void*(Component&)> cast;
    std::function<void(void*)> call;
  };
  static void Add(const std::string& method, Entry entry);
  static const Entry* Find(Component& component, const std::string& method, void*& self);
  static std::map<std::string, std::vector<Entry>>& Table();
};

}  // namespace engine::ui
