#pragma once

#include "engine/data/field_builder_fwd.h"
#include "game/ui/menu_panel.h"

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The pause panel: stops game time while open and slides independent of the time scale. Its
/// Close() always resumes game time, also when it was not open.
class PauseMenu : public MenuPanel {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<PauseMenu>& f);
  /// Writes the level text, pauses the game, hides the HUD, shows the background, slides in.
  void Open() override;
  /// Resumes the game, shows the HUD, hides the background, slides out.
  void Close() override;
  /// Resume button: Close().
  void Resume();
  /// Main-menu button: forgets the current level and loads the start menu alone.
  void MainMenu();

 private:
  void UpdateFields();
  engine::Ref<engine::ui::TextLabel> _levelText;
};

}  // namespace game
