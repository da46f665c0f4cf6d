#pragma once

#include "engine/base/log.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

#include <string>

namespace game {

/// Guards the references a driving component takes from the level data: an empty one is reported
/// once per component with an error line naming the component, its object and the field, and the
/// component then skips the work that needs it instead of stopping the program.
class LevelDataCheck {
 public:
  /// True when ref is set; otherwise reports the field (once per check) and returns false.
  template <class T>
  bool Present(const engine::Ref<T>& ref, const engine::Component& self, const char* type,
               const char* field) {
    if (ref) {
      return true;
    }
    if (!_reported) {
      _reported = true;
      engine::Log::Error(std::string("[driving] ") + type + " on '" + self.GetSceneObject().Path() +
                         "': the field " + field + " is not set in the level data");
    }
    return false;
  }

 private:
  bool _reported = false;
};

}  // namespace game
