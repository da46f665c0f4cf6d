#include "game/ui/win_menu.h"

#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/ui/ui_access.h"

#include <string>

namespace game {

void WinMenu::DeclareFields(engine::data::FieldBuilder<WinMenu>& f) {
  f.Field("_levelText", &WinMenu::_levelText);
}

void WinMenu::Open() {
  SetIsOpened(true);
  if (UIcontroller* controller = ui_access::Controller("WinMenu.Open")) {
    controller->ShowBackGround();
    controller->HideIngameUI();
  }
  UpdateFields();
  SlideIn(false);
  TracePanel("WinMenu", true);
}

void WinMenu::Close() {
  SetIsOpened(false);
  SlideOut(false);
  if (UIcontroller* controller = ui_access::Controller("WinMenu.Close")) {
    controller->ShowIngameUI();
    controller->HideBackGround();
  }
  TracePanel("WinMenu", false);
}

void WinMenu::NextLevel() {
  // The reload closes this panel at once; the level the win stored is loaded after it.
  if (IGameMonitor* monitor = ui_access::Monitor("WinMenu.NextLevel")) monitor->Reload();
  if (ISceneFlow* flow = ui_access::SceneFlow("WinMenu.NextLevel")) {
    flow->StartLoadAppropriateScene();
  }
}

void WinMenu::UpdateFields() {
  // The win has already moved the stored level on, so the level just completed is one less.
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level() - 1));
  } else {
    engine::Log::Error("[ui] WinMenu: _levelText is not set");
  }
}

}  // namespace game
