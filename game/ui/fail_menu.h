#pragma once

#include "engine/data/field_builder_fwd.h"
#include "game/ui/menu_panel.h"

namespace game {

/// The panel of a lost level, with the restart button's handler. Slides on scaled game time.
class FailMenu : public MenuPanel {
 public:
  /// Binds the fields scene files may set (none).
  static void DeclareFields(engine::data::FieldBuilder<FailMenu>&);
  /// Shows the background, hides the HUD, slides in.
  void Open() override;
  /// Hides the background, shows the HUD, slides out.
  void Close() override;
  /// Restart button: reloads the level scene through the scene flow.
  void Restart();
};

}  // namespace game
