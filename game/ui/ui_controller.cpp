/*
 * Registers one controller, gathers the panels below it and switches panels, HUD and background.
 * Awake has to run before Start, because Start gathers panels only for the registered instance and
 * then hands over to Init.
 */
#include "game/ui/ui_controller.h"

#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "game/ui/fail_menu.h"
#include "game/ui/in_game_ui.h"
#include "game/ui/win_menu.h"

namespace game {

void UIcontroller::DeclareFields(engine::data::FieldBuilder<UIcontroller>& f) {
  f.Field("_inGameUiGO", &UIcontroller::_inGameUiGO)
      .Field("_backGround", &UIcontroller::_backGround)
      .Field("_winMenu", &UIcontroller::_winMenu)
      .Field("_inGameUI", &UIcontroller::_inGameUI)
      .Field("_failMenu", &UIcontroller::_failMenu);
}

game::WinMenu* UIcontroller::WinMenu() const { return _winMenu.Get(); }

game::InGameUI* UIcontroller::InGameUI() const { return _inGameUI.Get(); }

game::FailMenu* UIcontroller::FailMenu() const { return _failMenu.Get(); }

void UIcontroller::Awake() {
  if (_instance && _instance.Get() != this) {
    engine::Destroy(&GetSceneObject());
    return;
  }
  _instance = this;
}

void UIcontroller::Start() {
  // A second controller is on its way out (its object goes at the end of the frame).
  if (_instance.Get() != this) return;
  _menus.clear();
  for (engine::Component* component :
       GetSceneObject().GetComponentsInChildren<engine::Component>()) {
    // The entry keeps the menu pointer for calls and a reference to the same component, which
    // tells whether that pointer may still be used.
    if (auto* menu = dynamic_cast<IMenu*>(component)) {
      _menus.push_back({engine::Ref<engine::Component>(component), menu});
    }
  }
  Init();
}

void UIcontroller::Init() {
  // Works on a copy because a panel's Close may reach back into the controller; each reference is
  // tested on its own turn, since an earlier Close may have removed a later panel.
  const std::vector<MenuEntry> menus = _menus;
  for (const MenuEntry& entry : menus) {
    if (entry.component) entry.menu->Close();
  }
  // Comes after the closing, as panels such as WinMenu switch the HUD themselves.
  ShowIngameUI();
}

void UIcontroller::ShowIngameUI() {
  if (_inGameUiGO) _inGameUiGO->SetActive(true);
}

void UIcontroller::HideIngameUI() {
  if (_inGameUiGO) _inGameUiGO->SetActive(false);
}

void UIcontroller::ShowBackGround() {
  if (_backGround) _backGround->SetActive(true);
}

void UIcontroller::HideBackGround() {
  if (_backGround) _backGround->SetActive(false);
}

void UIcontroller::ReloadUI() {
  if (_inGameUI) _inGameUI->Reload();
  Init();
}

std::vector<IMenu*> UIcontroller::Menus() const {
  std::vector<IMenu*> menus;
  for (const MenuEntry& entry : _menus) {
    // Panels whose component is gone are left out, so the result can be shorter than _menus.
    if (entry.component) menus.push_back(entry.menu);
  }
  return menus;
}

}  // namespace game
