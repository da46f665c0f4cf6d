#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"

#include <cstdint>
#include <random>
#include <vector>

namespace game {

class WinMenu;

/// The interface's confetti of a won level, drawn over the panels and their dimmed background:
/// when the win panel opens, paper pieces burst from the top of the screen, flutter down and are
/// gone after a few seconds. Sits on a rectangle that covers the canvas and comes after the
/// panels, so that it is drawn above them. Its pieces are drawn from a generator of its own, so
/// the game's random draws (and so a replay) stay as they were.
class PanelConfetti : public engine::Component {
 public:
  /// Binds the fields scene files may set: "_winMenu" (whose opening fires the burst), "pieces"
  /// and "duration".
  static void DeclareFields(engine::data::FieldBuilder<PanelConfetti>& f);
  /// Fires when the win panel has just opened.
  void Update() override;
  /// Starts a burst (a burst still falling is replaced).
  void Fire();
  /// The pieces falling now.
  int PiecesAlive() const;

  /// The colours of the paper.
  static const std::vector<engine::Color>& Palette();

  /// Pieces of a burst.
  int pieces = 70;
  /// Seconds a burst lasts.
  float duration = 2.6f;

 private:
  struct Piece {
    engine::Ref<engine::SceneObject> object;
    engine::Vec2 position;
    engine::Vec2 velocity;
    float spin = 0.0f;
    float angle = 0.0f;
    float flutter = 0.0f;
  };
  void Clear();

  engine::Ref<WinMenu> _winMenu;
  bool _wasOpen = false;
  float _age = 0.0f;
  std::vector<Piece> _pieces;
  std::minstd_rand _random{20250103u};
};

}  // namespace game
