#include "game/flow/game_monitor.h"

#include "engine/base/log.h"
#include "engine/base/profile.h"
#include "engine/core/input.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/platform/haptics.h"
#include "game/flow/api/gold_total.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/api/sound_cues.h"
#include "game/flow/level_reports.h"
#include "game/flow/local_storage.h"
#include "game/flow/r_scene_manager.h"
#include "game/ui/fail_menu.h"
#include "game/ui/in_game_buttons.h"
#include "game/ui/ui_controller.h"
#include "game/ui/ui_effects.h"
#include "game/ui/win_menu.h"

#include <algorithm>
#include <string>
#include <utility>

namespace game {

void GameMonitor::DeclareFields(engine::data::FieldBuilder<GameMonitor>& f) {
  f.Field("_sceneManager", &GameMonitor::_sceneManager)
      .Field("_ui", &GameMonitor::_ui)
      .Field("_buttons", &GameMonitor::_buttons)
      .Field("_uiEffects", &GameMonitor::_uiEffects)
      .Field("DEBUG_MODE", &GameMonitor::DEBUG_MODE);
}

GameMonitor* GameMonitor::Instance() {
  // The cast yields nullptr both when nothing is registered and when the registered monitor is of
  // another class.
  return dynamic_cast<GameMonitor*>(IGameMonitor::Instance());
}

void GameMonitor::Awake() {
  // A duplicate removes its whole scene object, not just this component, and returns before Set so
  // that the first instance stays registered.
  if (Registered<IGameMonitor>::TakenByAnother(*this)) {
    engine::Destroy(&GetSceneObject());
    return;
  }
  Registered<IGameMonitor>::Set(this, *this);
}

void GameMonitor::Start() {
  engine::Time::SetTimeScale(1.0f);
  engine::Log::Info("CURRENT LEVEL: " + std::to_string(PrefsWrapper::Level()));
}

void GameMonitor::Update() {
  // Scaled time: a paused game adds nothing.
  _spentTime += engine::Time::DeltaTime();
  // The debug keys are the developer's: a player's Space must not reset the progress.
  if (!engine::IsDeveloperProfile()) return;
  if (engine::Input::GetKeyDown(engine::Key::Space)) {
    PrefsWrapper::SetLevel(1);
    engine::Log::Info("Level prefs reloaded, now current level is: " +
                      std::to_string(PrefsWrapper::Level()));
  }
  if (engine::Input::GetKeyDown(engine::Key::W)) Win();
}

void GameMonitor::Win() {
  _isGameEnded = true;
  _isGameWinned = true;
  RecordState("won");
  SoundCues::Play(SoundCues::Cue::Win);
  // The report goes out a frame later and so sees the counters raised below. Until it is queued,
  // the routine holds the raised counters back from the disk: a kill in between loses the win
  // as a whole, never its report alone, and the two counters reach the disk together.
  StartRoutine(SendWinInfoToAnalytics(PrefsWrapper::BeginTransaction()));
  // The ceiling is the highest level reached: a win of an old level (the start menu steps
  // back) must not raise it, so it becomes the larger of itself and the level that comes next.
  const int next = PrefsWrapper::PlusOne(PrefsWrapper::Level());
  PrefsWrapper::SetMaxLevelReached(std::max(PrefsWrapper::MaxLevelReached(), next));
  PrefsWrapper::SetLevel(next);
  BankDiamonds();
  engine::Haptics::Heavy();
  if (UIeffects* effects = _uiEffects.Get()) {
    effects->FireConfeti();
  } else {
    engine::Log::Error("[flow] GameMonitor on '" + GetSceneObject().Path() +
                       "' has no _uiEffects: no confetti");
  }
  if (UIcontroller* ui = _ui.Get()) {
    ui->ShowMenu<WinMenu>();
  } else {
    engine::Log::Error("[flow] GameMonitor on '" + GetSceneObject().Path() +
                       "' has no _ui: the win panel stays closed");
  }
}

void GameMonitor::BankDiamonds() {
  const int diamonds = LevelTally::Diamonds();
  // A level without diamonds leaves the data file alone.
  if (diamonds <= 0) return;
  try {
    const int total = GoldTotal::Added(LocalStorage::Gold(), diamonds);
    LocalStorage::SetGold(total);
    engine::Trace::Record("gold", {{"diamonds", diamonds}, {"total", total}});
  } catch (const LocalStorageError& error) {
    // The file is left as it was; the diamonds of this win are not counted.
    engine::Log::Error(std::string("[flow] the diamonds of this win are not added to the "
                                   "total: ") +
                       error.what());
  }
}

void GameMonitor::Fail() {
  if (_isGameEnded) return;
  StartRoutine(SendFailInfoToAnalytics());
  _isGameEnded = true;
  RecordState("lost");
  SoundCues::Play(SoundCues::Cue::Loss);
  if (UIcontroller* ui = _ui.Get()) {
    ui->ShowMenu<FailMenu>();
  } else {
    engine::Log::Error("[flow] GameMonitor on '" + GetSceneObject().Path() +
                       "' has no _ui: the fail panel stays closed");
  }
}

void GameMonitor::Pause() {
  engine::Time::SetTimeScale(0.0f);
  _isOnPause = true;
  RecordState("paused");
}

void GameMonitor::UnPause() {
  engine::Time::SetTimeScale(1.0f);
  _isOnPause = false;
  // A win sets the ended flag too, so the won flag has to be tested first or a won level would be
  // recorded as lost.
  RecordState(_isGameWinned ? "won" : _isGameEnded ? "lost" : "playing");
}

void GameMonitor::Reload() {
  _isGameEnded = false;
  _isGameWinned = false;
  _isOnPause = false;
  _spentTime = 0.0f;
  RecordState("playing");
  if (UIcontroller* ui = _ui.Get()) {
    ui->ReloadUI();
  } else {
    engine::Log::Error("[flow] GameMonitor on '" + GetSceneObject().Path() +
                       "' has no _ui: the interface was not refreshed");
  }
}

void GameMonitor::RecordState(const char* state) {
  engine::Trace::Record("state", {{"state", state}});
}

engine::Routine GameMonitor::SendWinInfoToAnalytics(engine::Preferences::Transaction counters) {
  return SendLevelEndReport("win", std::move(counters));
}

engine::Routine GameMonitor::SendFailInfoToAnalytics() { return SendLevelEndReport("lose", {}); }

engine::Routine GameMonitor::SendLevelEndReport(const char* result,
                                                engine::Preferences::Transaction counters) {
  co_await engine::WaitForFrame();
  RSceneManager* sceneManager = _sceneManager.Get();
  if (sceneManager == nullptr) {
    engine::Log::Error(std::string("[flow] GameMonitor on '") + GetSceneObject().Path() +
                       "' has no _sceneManager: the level_finish report (" + result +
                       ") is not sent");
    co_return;
  }
  LevelReports::Send("level_finish", LevelReports::FinishParams(sceneManager->NextSceneName(),
                                                                sceneManager->LevelEnumIndex(),
                                                                result, _spentTime));
  // The report is in the analytics queue on the disk: the counters may follow it now.
  counters.End();
}

}  // namespace game
