#include "game/ui/pause_menu.h"

#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/ui/in_game_buttons.h"
#include "game/ui/ui_access.h"

#include <string>

namespace game {

void PauseMenu::DeclareFields(engine::data::FieldBuilder<PauseMenu>& f) {
  f.Field("_levelText", &PauseMenu::_levelText);
}

void PauseMenu::Open() {
  SetIsOpened(true);
  UpdateFields();
  if (IGameMonitor* monitor = ui_access::Monitor("PauseMenu.Open")) monitor->Pause();
  if (UIcontroller* controller = ui_access::Controller("PauseMenu.Open")) {
    controller->HideIngameUI();
    controller->ShowBackGround();
  }
  // Game time stands still while this panel is open, so it slides on unscaled time.
  SlideIn(true);
  TracePanel("PauseMenu", true);
}

void PauseMenu::Close() {
  SetIsOpened(false);
  // Resumes game time also when the panel was not open: every reload leaves time running.
  if (IGameMonitor* monitor = ui_access::Monitor("PauseMenu.Close")) monitor->UnPause();
  if (UIcontroller* controller = ui_access::Controller("PauseMenu.Close")) {
    controller->ShowIngameUI();
    controller->HideBackGround();
  }
  SlideOut(true);
  TracePanel("PauseMenu", false);
}

void PauseMenu::Resume() { Close(); }

void PauseMenu::MainMenu() {
  // Time stays stopped: the start menu runs paused until the main scene's monitor starts it.
  Level::SetCurrentLevel(nullptr);
  InGameButtons::LoadMainMenuScene();
}

void PauseMenu::UpdateFields() {
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level()));
  } else {
    engine::Log::Error("[ui] PauseMenu: _levelText is not set");
  }
}

}  // namespace game
