#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_codec.h"

namespace engine::ui {
class UIRect;
}

namespace game {

/// The HUD's bar of progress along the level: a fill inside the bar's track that reaches from
/// the track's left end as far as the machine has come from the start to the finish. The fill's
/// right anchor is moved, so the bar keeps its shape on every screen.
class LevelProgressBar : public engine::Component {
 public:
  /// Binds the fields scene files may set: "_fill", the rectangle that grows.
  static void DeclareFields(engine::data::FieldBuilder<LevelProgressBar>& f);
  /// Shows the progress of the level being played.
  void Start() override;
  /// Follows the level's progress.
  void Update() override;

  /// The share of the track that the fill covers, 0 to 1.
  float Fill() const { return _shown; }

  /// The trace gets a "progress" line each time the fill passes one of this many equal steps
  /// (its "fill" is the step passed: 0.1, 0.2, ... 1).
  static constexpr int kTracedSteps = 10;

 private:
  void Show(float share);

  engine::Ref<engine::ui::UIRect> _fill;
  float _shown = -1.0f;
  int _tracedSteps = 0;
};

}  // namespace game
