/*
 * Button handlers that end in a scene load replacing what is loaded. The level steppers hand their
 * result over through the stored level number, then share Restart for the load.
 */
#include "game/ui/in_game_buttons.h"

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/data/field_codec.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/toolkit/enum_helpers.h"

namespace game {

void InGameButtons::Restart() {
  engine::Scene* active = engine::SceneManager::ActiveScene();
  if (active == nullptr) {
    engine::Log::Error("[ui] InGameButtons.Restart: no active scene to load again");
    return;
  }
  // Copy the name: the load replaces the scene that owns it.
  const std::string name = active->Name();
  engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Single);
}

void InGameButtons::LoadMainMenuScene() {
  // The scene is requested by the text EnumName gives for the enumerator, so that text has to
  // match the scene's name.
  engine::SceneManager::LoadScene(EnumName(Utils::Scenes::StartMenuScene),
                                  engine::LoadSceneMode::Single);
}

void InGameButtons::NextLevel() {
  // The number is stored and the current level cleared before Restart, so both are in place when
  // the load is requested.
  PrefsWrapper::SetLevel(PrefsWrapper::PlusOne(PrefsWrapper::Level()));
  Level::SetCurrentLevel(nullptr);
  Restart();
}

void InGameButtons::PreviousLevel() {
  PrefsWrapper::SetLevel(PrefsWrapper::Level() - 1);
  Level::SetCurrentLevel(nullptr);
  Restart();
}

void InGameButtons::DeclareFields(engine::data::FieldBuilder<InGameButtons>&) {}

}  // namespace game
