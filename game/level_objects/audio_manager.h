#pragma once

#include "game/level_objects/sound.h"

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/component_registry.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class RoadCreatorMover;

/// The game's sound player: a singleton that survives scene loads, owns one audio source per
/// configured sound and plays a sound by its name. Starts the theme before its first frame, and
/// plays the game's SoundCues. While a road-laying machine drives, the sound named "Hum" loops
/// with a pitch and a volume that follow the machine's speed; it stops when the machine's run
/// ends (a crash, a fall, the end of the level), while the game is paused, and at rest.
class AudioManager : public engine::Component {
 public:
  /// The sounds by convention; a sound is played by the text of its enumerator's name.
  enum class Sounds : int32_t {
    Theme = 0,
    Success = 1,
    Win = 2,
    Jump = 3,
    SuperJump = 4,
    Fail = 5,
    Hum = 6,
    Spill = 7,
    Tube = 8,
    Click = 9,
    Fall = 10
  };

  /// The hum's pitch at rest and at cruise speed.
  static constexpr float kHumLowPitch = 0.6f;
  static constexpr float kHumHighPitch = 1.2f;
  /// The hum's volume, as a share of its sound's own, at rest and at cruise speed.
  static constexpr float kHumLowVolume = 0.35f;
  /// Below this share of the cruise the machine counts as at rest and the hum stops.
  static constexpr float kHumRest = 0.02f;

  /// Scene-file fields: sounds.
  static void DeclareFields(engine::data::FieldBuilder<AudioManager>& f) {
    f.Field("sounds", &AudioManager::sounds);
  }

  /// The singleton, or nullptr before the first manager is created and after it is destroyed.
  static AudioManager* Instance() { return _instance.Get(); }

  /// Plays the first configured sound whose name equals name exactly; an unknown name is
  /// ignored silently.
  void Play(const std::string& name);
  /// Plays the sound named by the enumerator.
  void Play(Sounds sound);

  /// Sets the hum for a machine at speedShare of its cruise (0 at rest, 1 at cruise; limited to
  /// 0..1): starts it above kHumRest, stops it below, and sets its pitch and volume. Called every
  /// frame from the machine's speed; tests call it directly.
  void SetHumSpeed(float speedShare);
  /// The hum's pitch for a speed share: kHumLowPitch at rest up to kHumHighPitch at cruise.
  static float HumPitch(float speedShare);
  /// The hum's share of its sound's volume for a speed share: kHumLowVolume up to 1.
  static float HumVolume(float speedShare);
  /// True while the hum plays.
  bool HumPlaying() const;

  /// Becomes the singleton (or destroys its own object when one exists), survives scene loads
  /// and makes an audio source per sound.
  void Awake() override;
  /// Starts the theme.
  void Start() override;
  /// Follows the machine's speed with the hum.
  void Update() override;

  /// The configured sounds, in order.
  std::vector<Sound> sounds;

 private:
  Sound* Find(const std::string& name);
  void OnCue(const char* name);

  static inline engine::Ref<AudioManager> _instance;
  bool _isInstance = false;
  // The machine whose speed the hum follows, looked up again when it is gone.
  engine::Ref<RoadCreatorMover> _machine;
  int _framesToLookUp = 0;
  // Set by a cue that ends the machine's run; cleared when another machine drives.
  bool _humCut = false;
  // True while the hum follows a machine; it is stopped once when the machine goes.
  bool _humFollowsMachine = false;
  // The hum's last pitch written to the trace.
  float _tracedHumPitch = -1.0f;
};

}  // namespace game

namespace engine::data {

/// Names of the game's sounds.
template <>
struct EnumNames<game::AudioManager::Sounds> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 11>& Names() {
    static const std::array<std::string_view, 11> names = {"Theme",     "Success", "Win", "Jump",
                                                           "SuperJump", "Fail",    "Hum", "Spill",
                                                           "Tube",      "Click",   "Fall"};
    return names;
  }
};

}  // namespace engine::data
