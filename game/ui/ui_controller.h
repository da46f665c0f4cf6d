#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/field_builder_fwd.h"
#include "game/ui/i_menu.h"

#include <vector>

namespace game {

class WinMenu;
class FailMenu;
class InGameUI;

/// The one place that opens the game's panels and switches the HUD and the panel background. At
/// most one panel is open: opening a panel type closes every other open panel in the same pass.
class UIcontroller : public engine::Component {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<UIcontroller>& f);
  /// The registered controller, or nullptr once its scene object is gone.
  static UIcontroller* Instance() { return _instance.Get(); }

  /// The win panel of the scene data.
  game::WinMenu* WinMenu() const;
  /// The HUD of the scene data.
  game::InGameUI* InGameUI() const;
  /// The fail panel of the scene data.
  game::FailMenu* FailMenu() const;

  /// Registers this controller, or removes its scene object when another one is registered.
  void Awake() override;
  /// Collects the panels below the controller, then runs Init().
  void Start() override;

  /// Closes every panel, open or not, in list order; then shows the HUD.
  void Init();
  /// Makes the panel of type T the one open panel: one pass over the panels that closes each open
  /// panel and then opens it if it is a T. A T that was open is closed and opened again.
  template <class T>
  void ShowMenu();
  /// Closes every panel of type T, whether it is open or not.
  template <class T>
  void HideMenu();
  /// Activates the HUD's root object.
  void ShowIngameUI();
  /// Deactivates the HUD's root object.
  void HideIngameUI();
  /// Activates the background behind the panels.
  void ShowBackGround();
  /// Deactivates the background behind the panels.
  void HideBackGround();
  /// Rewrites the HUD's level text, then Init().
  void ReloadUI();

  /// The panels found below the controller before its first frame, in hierarchy order.
  std::vector<IMenu*> Menus() const;

 private:
  engine::Ref<engine::SceneObject> _inGameUiGO;
  engine::Ref<engine::SceneObject> _backGround;
  engine::Ref<game::WinMenu> _winMenu;
  engine::Ref<game::InGameUI> _inGameUI;
  engine::Ref<game::FailMenu> _failMenu;

  struct MenuEntry {
    engine::Ref<engine::Component> component;
    IMenu* menu = nullptr;
  };
  std::vector<MenuEntry> _menus;
  static inline engine::Ref<UIcontroller> _instance;
};

template <class T>
void UIcontroller::ShowMenu() {
  // Copy first: a panel's Open or Close may reach back into the controller.
  const std::vector<MenuEntry> menus = _menus;
  for (const MenuEntry& entry : menus) {
    if (!entry.component) continue;
    if (entry.menu->IsOpened()) entry.menu->Close();
    if (dynamic_cast<T*>(entry.menu) != nullptr) entry.menu->Open();
  }
}

template <class T>
void UIcontroller::HideMenu() {
  const std::vector<MenuEntry> menus = _menus;
  for (const MenuEntry& entry : menus) {
    if (!entry.component) continue;
    if (dynamic_cast<T*>(entry.menu) != nullptr) entry.menu->Close();
  }
}

}  // namespace game
