#include "game/ui/fail_menu.h"

#include "engine/data/field_codec.h"
#include "game/ui/ui_access.h"

namespace game {

void FailMenu::Open() {
  if (UIcontroller* controller = ui_access::Controller("FailMenu.Open")) {
    controller->ShowBackGround();
    controller->HideIngameUI();
  }
  SetIsOpened(true);
  SlideIn(false);
  TracePanel("FailMenu", true);
}

void FailMenu::Close() {
  if (UIcontroller* controller = ui_access::Controller("FailMenu.Close")) {
    controller->HideBackGround();
    controller->ShowIngameUI();
  }
  SetIsOpened(false);
  SlideOut(false);
  TracePanel("FailMenu", false);
}

void FailMenu::Restart() {
  // The scene flow reloads the level scene and, while it waits, resets the play state, which
  // closes this panel.
  if (ISceneFlow* flow = ui_access::SceneFlow("FailMenu.Restart")) flow->ReloadGame();
}

void FailMenu::DeclareFields(engine::data::FieldBuilder<FailMenu>&) {}

}  // namespace game
