/*
 * Fills two registries that link scene files to this program's interface classes. The first block
 * ties a type name to each component class; the second ties a component class and a method name to
 * the handler a button runs. The strings are the contract with the scene files, so they have to
 * change together with them.
 */
#include "game/ui/game_ui_components.h"
#include "game/ui/button_sounds.h"
#include "game/ui/level_progress_bar.h"
#include "game/ui/panel_confetti.h"
#include "game/ui/speed_lines.h"
#include "game/ui/start_menu_gold.h"

#include "engine/data/component_registry.h"
#include "engine/ui/ui_actions.h"
#include "game/ui/developer_only.h"
#include "game/ui/fail_menu.h"
#include "game/ui/in_game_buttons.h"
#include "game/ui/in_game_ui.h"
#include "game/ui/pause_menu.h"
#include "game/ui/resolution_fix.h"
#include "game/ui/set_target_frame_rate.h"
#include "game/ui/settings_switches.h"
#include "game/ui/show_fps.h"
#include "game/ui/start_menu_buttons.h"
#include "game/ui/start_menu_ui.h"
#include "game/ui/storage_banner.h"
#include "game/ui/ui.h"
#include "game/ui/ui_controller.h"
#include "game/ui/ui_effects.h"
#include "game/ui/ui_hand_teacher.h"
#include "game/ui/win_menu.h"

#include <functional>

namespace game {

// The concrete headers are included above because the templates are instantiated with each class
// and the method pointers need its full definition. A new component needs its own line in the
// first block, and a line in the second for each method that buttons call by name.
void RegisterGameUIComponents() {
  using engine::data::RegisterComponent;
  using engine::ui::UIActions;

  RegisterComponent<UIcontroller>("UIcontroller");
  RegisterComponent<WinMenu>("WinMenu");
  RegisterComponent<FailMenu>("FailMenu");
  RegisterComponent<PauseMenu>("PauseMenu");
  RegisterComponent<InGameUI>("InGameUI");
  RegisterComponent<InGameButtons>("InGameButtons");
  RegisterComponent<UIeffects>("UIeffects");
  RegisterComponent<StartMenuButtons>("StartMenuButtons");
  RegisterComponent<StartMenuUI>("StartMenuUI");
  RegisterComponent<UiHandTeacher>("UiHandTeacher");
  RegisterComponent<UI>("UI");
  RegisterComponent<ShowFPS>("ShowFPS");
  RegisterComponent<ResolutionFix>("ResolutionFix");
  RegisterComponent<SetTargetFrameRate>("SetTargetFrameRate");
  // Registered in every profile; the component itself checks the profile when it awakes.
  RegisterComponent<DeveloperOnly>("DeveloperOnly");
  RegisterComponent<SettingsSwitches>("SettingsSwitches");
  RegisterComponent<StorageBanner>("StorageBanner");
  RegisterComponent<LevelProgressBar>("LevelProgressBar");
  RegisterComponent<StartMenuGold>("StartMenuGold");
  RegisterComponent<ButtonSounds>("ButtonSounds");
  RegisterComponent<PanelConfetti>("PanelConfetti");
  RegisterComponent<SpeedLines>("SpeedLines");

  // Methods that buttons of the scene files may call by name.
  UIActions::Register<WinMenu>("NextLevel", &WinMenu::NextLevel);
  // The action name is registered per class, so "Restart" can appear for FailMenu, InGameUI and
  // InGameButtons with different handlers. This one goes through the scene flow, while the other
  // two load the active scene again directly.
  UIActions::Register<FailMenu>("Restart", &FailMenu::Restart);
  UIActions::Register<PauseMenu>("Resume", &PauseMenu::Resume);
  UIActions::Register<PauseMenu>("MainMenu", &PauseMenu::MainMenu);
  UIActions::Register<InGameUI>("Pause", &InGameUI::Pause);
  UIActions::Register<InGameUI>("Restart", &InGameUI::Restart);
  UIActions::Register<InGameUI>("CallPerfect", &InGameUI::CallPerfect);
  // InGameButtons::Restart is static and so has no pointer-to-member form as the other handlers
  // do. The lambda takes the component the handler type asks for and ignores it; LoadMainMenuScene
  // is wrapped for the same reason.
  UIActions::Register<InGameButtons>(
      "Restart",
      std::function<void(InGameButtons&)>([](InGameButtons&) { InGameButtons::Restart(); }));
  UIActions::Register<InGameButtons>(
      "LoadMainMenuScene", std::function<void(InGameButtons&)>(
                               [](InGameButtons&) { InGameButtons::LoadMainMenuScene(); }));
  // NextLevel and PreviousLevel are ordinary members, so their pointers are passed directly.
  UIActions::Register<InGameButtons>("NextLevel", &InGameButtons::NextLevel);
  UIActions::Register<InGameButtons>("PreviousLevel", &InGameButtons::PreviousLevel);
  UIActions::Register<StartMenuButtons>("LoadLevel", &StartMenuButtons::LoadLevel);
  UIActions::Register<StartMenuButtons>("ResetProgress", &StartMenuButtons::ResetProgress);
  UIActions::Register<StartMenuButtons>("IncreaseLevel", &StartMenuButtons::IncreaseLevel);
  UIActions::Register<StartMenuButtons>("DecreaseLevel", &StartMenuButtons::DecreaseLevel);
  UIActions::Register<StartMenuUI>("UpdateLevelText", &StartMenuUI::UpdateLevelText);
  // The key has the same spelling as the method, with one t; a scene file has to use exactly this
  // form.
  UIActions::Register<UIeffects>("FireConfeti", &UIeffects::FireConfeti);
  UIActions::Register<PanelConfetti>("Fire", &PanelConfetti::Fire);
  UIActions::Register<SettingsSwitches>("ToggleSound", &SettingsSwitches::ToggleSound);
  UIActions::Register<SettingsSwitches>("ToggleHaptics", &SettingsSwitches::ToggleHaptics);
}

}  // namespace game
