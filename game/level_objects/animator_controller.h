#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/platform/animator.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

/// Animator states by name.
enum class Animations : int32_t { Running = 0, StartFly = 1, Dance = 2 };

/// Drives a character's animator by the enumerators of Animations instead of state names.
class AnimatorController : public engine::Component {
 public:
  /// Scene-file fields: _anim.
  static void DeclareFields(engine::data::FieldBuilder<AnimatorController>& f);

  /// Plays on layer 0 the state named like anim ("Running", "StartFly" or "Dance"). Without an
  /// animator: an error line.
  void Play(Animations anim);
  /// Sets the animator's integer parameter name to value. Without an animator: an error line.
  void SetInt(const std::string& name, int32_t value);
  /// The animator driven, or nullptr.
  engine::Animator* Anim() const { return _anim.Get(); }

  /// The animator to drive.
  engine::Ref<engine::Animator> _anim;
};

}  // namespace game

namespace engine::data {

/// Names of the animator states.
template <>
struct EnumNames<game::Animations> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 3>& Names() {
    static const std::array<std::string_view, 3> names = {"Running", "StartFly", "Dance"};
    return names;
  }
};

}  // namespace engine::data
