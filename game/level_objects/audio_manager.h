#pragma once

#include "game/level_objects/sound.h"

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The game's sound player: a singleton that survives scene loads, owns one audio source per
/// configured sound and plays a sound by its name. Starts the theme before its first frame, and
/// plays the game's SoundCues.
class AudioManager : public engine::Component {
 public:
  /// The sounds by convention; a sound is played by the text of its enumerator's name.
  enum class Sounds : int32_t {
    Theme = 0,
    Success = 1,
    Win = 2,
    Jump = 3,
    SuperJump = 4,
    Fail = 5
  };

  /// Scene-file fields: sounds.
  static void DeclareFields(engine::data::FieldBuilder<AudioManager>& f);

  /// The singleton, or nullptr before the first manager is created and after it is destroyed.
  static AudioManager* Instance() { return _instance.Get(); }

  /// Plays the first configured sound whose name equals name exactly; an unknown name is
  /// ignored silently.
  void Play(const std::string& name);
  /// Plays the sound named by the enumerator.
  void Play(Sounds sound);

  /// Becomes the singleton (or destroys its own object when one exists), survives scene loads
  /// and makes an audio source per sound.
  void Awake() override;
  /// Starts the theme.
  void Start() override;

  /// The configured sounds, in order.
  std::vector<Sound> sounds;

 private:
  static inline engine::Ref<AudioManager> _instance;
  bool _isInstance = false;
};

}  // namespace game

namespace engine::data {

/// Names of the game's sounds.
template <>
struct EnumNames<game::AudioManager::Sounds> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 6>& Names() {
    static const std::array<std::string_view, 6> names = {"Theme", "Success",   "Win",
                                                          "Jump",  "SuperJump", "Fail"};
    return names;
  }
};

}  // namespace engine::data
