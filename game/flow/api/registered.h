#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace game {

/// The registered instance of a singleton seen through an interface I. It counts as none once
/// the component that registered it is destroyed, so the component of a freshly loaded scene can
/// take over.
template <class I>
class Registered {
 public:
  /// The live instance, or nullptr.
  static I* Get() { return _owner ? _instance : nullptr; }
  /// True when a live instance is registered and it is not owner.
  static bool TakenByAnother(const engine::Component& owner) {
    return _owner && _owner.Get() != &owner;
  }
  /// Registers instance, owned by component owner.
  static void Set(I* instance, engine::Component& owner) {
    _instance = instance;
    _owner = &owner;
  }

 private:
  static inline I* _instance = nullptr;
  static inline engine::Ref<engine::Component> _owner;
};

}  // namespace game
