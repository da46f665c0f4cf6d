#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"

#include <random>
#include <vector>

namespace game {

/// A touch of speed on the HUD: faint light streaks that rush down the screen's two sides while
/// the machine drives fast, clearer and quicker the nearer it is to its cruise. Sits on a
/// rectangle over the whole canvas, under the HUD's buttons; lets every touch through. Its
/// streaks come from a generator of its own, so the game's random draws stay as they were.
class SpeedLines : public engine::Component {
 public:
  /// Binds the fields scene files may set: "streaks" and "maxOpacity".
  static void DeclareFields(engine::data::FieldBuilder<SpeedLines>& f);
  /// Makes the streaks.
  void Start() override;
  /// Moves the streaks on with the machine's speed.
  void Update() override;

  /// The streaks' opacity for a speed share of the cruise: none up to kFrom, maxOpacity at 1.
  float OpacityFor(float speedShare) const;
  /// The streaks' opacity now.
  float Opacity() const { return _opacity; }

  /// The speed share below which no streak shows.
  static constexpr float kFrom = 0.6f;

  /// Streaks, half on each side.
  int streaks = 10;
  /// Opacity at cruise speed.
  float maxOpacity = 0.35f;

 private:
  struct Streak {
    engine::Ref<engine::SceneObject> object;
    float x = 0.0f;
    float y = 0.0f;
    float length = 0.0f;
    bool left = true;
  };
  void Place(Streak& streak, float height, bool fromTop);

  std::vector<Streak> _streaks;
  float _opacity = 0.0f;
  std::minstd_rand _random{7u};
};

}  // namespace game
