/*
 * Rains a burst of paper pieces over the interface when the linked win panel goes from closed to
 * open. Update watches for that change, calls Fire, and then moves the pieces until the burst's
 * age reaches its duration. Fire makes a child scene object per piece; the Piece record holds the
 * motion state, and the object only shows it. One age serves the whole burst, so the pieces fade
 * and vanish together.
 */
#include "game/ui/panel_confetti.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "game/ui/win_menu.h"

#include <cmath>
#include <string>

namespace game {

namespace {

constexpr float kGravity = -1400.0f;  // canvas units per second per second
constexpr float kDrag = 1.6f;  // share of the velocity lost per second
constexpr float kPi = engine::math::Pi;

}  // namespace

const std::vector<engine::Color>& PanelConfetti::Palette() {
  static const std::vector<engine::Color> palette = {{0.96f, 0.22f, 0.56f, 1.0f},
                                                     {0.12f, 0.78f, 0.96f, 1.0f},
                                                     {1.0f, 0.84f, 0.12f, 1.0f},
                                                     {0.56f, 0.32f, 0.98f, 1.0f},
                                                     {1.0f, 0.48f, 0.1f, 1.0f}};
  return palette;
}

void PanelConfetti::DeclareFields(engine::data::FieldBuilder<PanelConfetti>& f) {
  f.Field("_winMenu", &PanelConfetti::_winMenu)
      .Field("pieces", &PanelConfetti::pieces)
      .Field("duration", &PanelConfetti::duration);
}

void PanelConfetti::Update() {
  const WinMenu* menu = _winMenu.Get();
  const bool open = menu != nullptr && menu->IsOpened();
  // Only the change from closed to open fires, so a panel left open gives one burst; an unset
  // panel counts as closed.
  if (open && !_wasOpen) Fire();
  _wasOpen = open;
  if (_pieces.empty()) return;

  // Game time: the confetti holds still while the game is paused, as the panels do.
  const float dt = engine::Time::DeltaTime();
  _age += dt;
  // Checked before the fade is worked out, so a duration of 0 ends the burst here and is never
  // divided by.
  if (_age >= duration) {
    Clear();
    return;
  }
  // Opaque for the first 70 percent, then linear towards 0: with a duration of 2.6 the fade starts
  // at 1.82, and at 2.21 it is 0.39 / 0.78 = 0.5.
  const float fade = _age > duration * 0.7f ? (duration - _age) / (duration * 0.3f) : 1.0f;
  for (Piece& piece : _pieces) {
    engine::SceneObject* object = piece.object.Get();
    if (object == nullptr) continue;
    piece.velocity.y += kGravity * dt;
    // The floor of 0 keeps a long frame from reversing the motion: above 0.625 s, kDrag * dt
    // exceeds 1. Gravity and drag balance near 1400 / 1.6 = 875 units per second downwards.
    piece.velocity = piece.velocity * std::max(0.0f, 1.0f - kDrag * dt);
    piece.angle += piece.spin * dt;
    // Added only to the drawn position, so the sway of up to 60 units never builds up in
    // piece.position.
    const float sway = 60.0f * std::sin(piece.flutter + _age * 5.0f);
    piece.position = piece.position + piece.velocity * dt;
    if (auto* rect = object->GetComponent<engine::ui::UIRect>()) {
      rect->SetAnchoredPosition(engine::Vec2(piece.position.x + sway, piece.position.y));
      // The paper turns over as it falls: its height swings through zero.
      rect->SetSizeDelta(engine::Vec2(26.0f, 40.0f * std::fabs(std::cos(piece.angle))));
    }
    if (auto* image = object->GetComponent<engine::ui::Image>()) {
      engine::Color color = image->GetColor();
      color.a = fade;
      image->SetColor(color);
    }
  }
}

void PanelConfetti::Fire() {
  // Runs before the rectangle check, so an earlier burst goes even if no new one can start.
  Clear();
  auto* own = GetComponent<engine::ui::UIRect>();
  if (own == nullptr) return;
  const engine::Vec2 size = own->Size();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const std::vector<engine::Color>& palette = Palette();
  engine::Engine& engine = engine::Engine::Current();
  for (int i = 0; i < pieces; ++i) {
    engine::SceneObject* object =
        engine.CreateObject("Confetti" + std::to_string(i), GetSceneObject().GetScene());
    object->GetTransform().SetParent(&GetTransform(), false);
    auto* rect = object->AddComponent<engine::ui::UIRect>();
    // Anchored at the middle of the top edge; positions run from there.
    rect->SetAnchorMin(engine::Vec2(0.5f, 1.0f));
    rect->SetAnchorMax(engine::Vec2(0.5f, 1.0f));
    auto* image = object->AddComponent<engine::ui::Image>();
    image->SetColor(palette[static_cast<size_t>(i) % palette.size()]);
    image->SetRaycastTarget(false);
    Piece piece;
    piece.object = object;
    // Spread along the top and above it, so that the pieces rain in one after another.
    piece.position = engine::Vec2((unit(_random) - 0.5f) * size.x, 40.0f + 500.0f * unit(_random));
    // Between 45 and 135 degrees; with the sine negated below, every piece starts downwards, and
    // the factor 0.4 narrows the sideways spread.
    const float angle = kPi * (0.25f + 0.5f * unit(_random));
    const float speed = 500.0f + 900.0f * unit(_random);
    piece.velocity = engine::Vec2(std::cos(angle) * speed * 0.4f, -std::sin(angle) * speed);
    piece.spin = 4.0f + 8.0f * unit(_random);
    piece.angle = kPi * unit(_random);
    piece.flutter = 2.0f * kPi * unit(_random);
    rect->SetAnchoredPosition(piece.position);
    rect->SetSizeDelta(engine::Vec2(26.0f, 40.0f));
    _pieces.push_back(piece);
  }
  _age = 0.0f;
  engine::Trace::Record("panel_confetti", {{"pieces", pieces}});
}

int PanelConfetti::PiecesAlive() const {
  int alive = 0;
  for (const Piece& piece : _pieces) {
    if (piece.object) ++alive;
  }
  return alive;
}

void PanelConfetti::Clear() {
  for (Piece& piece : _pieces) {
    if (engine::SceneObject* object = piece.object.Get()) engine::Destroy(object);
  }
  _pieces.clear();
}

}  // namespace game
