/*
 * Draws white streaks falling along both sides of the screen, with opacity and pace taken from the
 * speed share in LevelTally. Start creates the streaks once, fully transparent; Update then moves
 * them, sends those that have left the bottom back to the top through Place, and writes position
 * and opacity to their objects. They keep moving while invisible.
 */
#include "game/ui/speed_lines.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "game/flow/api/level_tally.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {

// Canvas units per second that a streak falls at cruise.
constexpr float kRush = 2600.0f;
// The share of the width, from each side, where streaks run.
constexpr float kBand = 0.16f;

}  // namespace

void SpeedLines::DeclareFields(engine::data::FieldBuilder<SpeedLines>& f) {
  f.Field("streaks", &SpeedLines::streaks).Field("maxOpacity", &SpeedLines::maxOpacity);
}

// Rises in a straight line from 0 at kFrom to maxOpacity at a share of 1, and stays there above
// it. The negated test also turns a NaN into 0.
float SpeedLines::OpacityFor(float speedShare) const {
  if (!(speedShare > kFrom)) return 0.0f;
  return maxOpacity * std::min(1.0f, (speedShare - kFrom) / (1.0f - kFrom));
}

void SpeedLines::Start() {
  auto* own = GetComponent<engine::ui::UIRect>();
  const float height = own != nullptr ? own->Size().y : 1920.0f;
  engine::Engine& engine = engine::Engine::Current();
  for (int i = 0; i < streaks; ++i) {
    engine::SceneObject* object =
        engine.CreateObject("Streak" + std::to_string(i), GetSceneObject().GetScene());
    object->GetTransform().SetParent(&GetTransform(), false);
    auto* rect = object->AddComponent<engine::ui::UIRect>();
    auto* image = object->AddComponent<engine::ui::Image>();
    image->SetRaycastTarget(false);
    image->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    image->SetCornerRadius(3.0f);
    // Half on the left side, half on the right; anchored at a side's bottom corner.
    const bool left = i % 2 == 0;
    rect->SetAnchorMin(engine::Vec2(left ? 0.0f : 1.0f, 0.0f));
    rect->SetAnchorMax(engine::Vec2(left ? 0.0f : 1.0f, 0.0f));
    Streak streak;
    streak.object = object;
    streak.left = left;
    // Scattered over the whole height, so the streaks do not first arrive as one row.
    Place(streak, height, false);
    _streaks.push_back(streak);
  }
}

// Draws a new place and length for a streak. The inset is negated on the right because x counts
// from the anchored side; at a width of 1080 it reaches 172.8 units. From the top, y starts at or
// above the upper edge, so the streak enters from outside.
void SpeedLines::Place(Streak& streak, float height, bool fromTop) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto* own = GetComponent<engine::ui::UIRect>();
  const float width = own != nullptr ? own->Size().x : 1080.0f;
  const float inset = width * kBand * unit(_random);
  streak.x = streak.left ? inset : -inset;
  streak.length = 160.0f + 220.0f * unit(_random);
  streak.y = fromTop ? height + streak.length * unit(_random) : height * unit(_random);
}

void SpeedLines::Update() {
  const float share = LevelTally::SpeedShare();
  const float opacity = OpacityFor(share);
  // Recorded only when the streaks appear or disappear, not at each change of opacity.
  if (opacity != _opacity && (opacity == 0.0f || _opacity == 0.0f)) {
    engine::Trace::Record("speed_lines", {{"shown", opacity > 0.0f}});
  }
  _opacity = opacity;
  auto* own = GetComponent<engine::ui::UIRect>();
  const float height = own != nullptr ? own->Size().y : 1920.0f;
  // The share is capped at 1.5, which limits the fall to 3900 units per second.
  const float fall = kRush * std::min(share, 1.5f) * engine::Time::DeltaTime();
  for (Streak& streak : _streaks) {
    engine::SceneObject* object = streak.object.Get();
    if (object == nullptr) continue;
    streak.y -= fall;
    if (streak.y + streak.length < 0.0f) Place(streak, height, true);
    if (auto* rect = object->GetComponent<engine::ui::UIRect>()) {
      // y is the streak's lower end, so half the length is added to place its middle.
      rect->SetAnchoredPosition(engine::Vec2(streak.x, streak.y + streak.length * 0.5f));
      rect->SetSizeDelta(engine::Vec2(6.0f, streak.length));
    }
    if (auto* image = object->GetComponent<engine::ui::Image>()) {
      image->SetColor({1.0f, 1.0f, 1.0f, opacity});
    }
  }
}

}  // namespace game
