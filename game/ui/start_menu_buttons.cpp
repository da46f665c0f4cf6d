/*
 * Turns the start menu's button presses into changes of the level number kept through
 * PrefsWrapper, and into the load of the main scene. Each handler that changes the number stores
 * it first and then calls ShowLevel, the one place that fills the label.
 */
#include "game/ui/start_menu_buttons.h"

#include "engine/base/log.h"
#include "engine/core/scene_manager.h"
#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/prefs_wrapper.h"

#include <string>

namespace game {

namespace {
const char* const kMainScene = "Main";
}

void StartMenuButtons::DeclareFields(engine::data::FieldBuilder<StartMenuButtons>& f) {
  f.Field("_levelText", &StartMenuButtons::_levelText);
}

void StartMenuButtons::Start() {
  // ShowLevel logs an error when the label is unset, so this check keeps a menu without one quiet
  // at start.
  if (_levelText) ShowLevel();
}

void StartMenuButtons::LoadLevel() {
  engine::SceneManager::LoadScene(kMainScene, engine::LoadSceneMode::Single);
}

void StartMenuButtons::ResetProgress() {
  PrefsWrapper::SetLevel(1);
  ShowLevel();
}

void StartMenuButtons::IncreaseLevel() {
  PrefsWrapper::SetLevel(PrefsWrapper::PlusOne(PrefsWrapper::Level()));
  ShowLevel();
}

void StartMenuButtons::DecreaseLevel() {
  PrefsWrapper::SetLevel(PrefsWrapper::Level() - 1);
  ShowLevel();
}

void StartMenuButtons::ShowLevel() {
  // The label shows the value read back, which the store limits, never the value written.
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level()));
  } else {
    engine::Log::Error("[ui] StartMenuButtons: _levelText is not set");
  }
}

}  // namespace game
