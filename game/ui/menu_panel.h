#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/tween/tween_handle.h"
#include "game/ui/i_menu.h"

namespace engine::ui {
class UIRect;
}

namespace game {

/// What the three panels share: their rectangle, the closed position the scene gave them, the
/// open flag, and the 0.25 s anchored slide between the closed position and (0, 0).
class MenuPanel : public engine::Component, public IMenu {
 public:
  /// True between Open() and the next Close().
  bool IsOpened() const override { return _isOpened; }
  /// Takes the panel's rectangle and its anchored position as the closed position.
  void Start() override;
  /// The anchored position of the closed panel (as the scene placed it).
  engine::Vec2 StartPos() const { return _startPos; }

  /// Length of every slide, in seconds.
  static constexpr float kSlideDuration = 0.25f;

 protected:
  /// Sets the open flag.
  void SetIsOpened(bool opened) { _isOpened = opened; }
  /// Slides to (0, 0); independentOfTimeScale lets it move while game time is stopped.
  void SlideIn(bool independentOfTimeScale);
  /// Slides back to the closed position.
  void SlideOut(bool independentOfTimeScale);
  /// Writes the "panel" trace event for this panel.
  void TracePanel(const char* panel, bool open) const;

 private:
  void SlideTo(const engine::Vec2& target, bool independentOfTimeScale);
  // Records the rectangle and closed position once; a Close() that runs before this panel's own
  // Start (the controller may start first) must still leave the panel where the scene put it.
  void CaptureRest();

  engine::Vec2 _startPos{0.0f};
  engine::Ref<engine::ui::UIRect> _rect;
  bool _isOpened = false;
  bool _captured = false;
  engine::TweenHandle _slide;
};

}  // namespace game
