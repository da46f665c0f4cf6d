#pragma once

#include "engine/data/field_builder_fwd.h"
#include "game/ui/menu_panel.h"

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The panel of a won level: shows the number of the level just completed and carries the
/// next-level button's handler. Slides on scaled game time.
class WinMenu : public MenuPanel {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<WinMenu>& f);
  /// Shows the background, hides the HUD, writes the level text, slides in.
  void Open() override;
  /// Slides out, shows the HUD, hides the background.
  void Close() override;
  /// Next-level button: resets the play state (which closes this panel), then starts loading the
  /// level that the win already stored.
  void NextLevel();

 private:
  void UpdateFields();
  engine::Ref<engine::ui::TextLabel> _levelText;
};

}  // namespace game
