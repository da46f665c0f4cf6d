#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/data/field_codec.h"
#include "engine/platform/preferences.h"
#include "game/flow/api/game_monitor_api.h"

namespace game {

class RSceneManager;
class UIcontroller;
class InGameButtons;
class UIeffects;

/// The play state of the level being played: ended, won, paused, and the scaled play time. Sits
/// in the main scene beside the scene flow; one instance serves level after level. Win raises the
/// level counters; Win and Fail start the level-end report and open the matching result panel.
class GameMonitor : public engine::Component, public IGameMonitor {
 public:
  /// Scene fields: "_sceneManager", "_ui", "_buttons", "_uiEffects", "DEBUG_MODE".
  static void DeclareFields(engine::data::FieldBuilder<GameMonitor>& f);

  /// The registered game monitor, or nullptr once its scene object is gone.
  static GameMonitor* Instance();

  /// True once the level has ended, won or lost.
  bool IsGameEnded() const override { return _isGameEnded; }
  /// Writes the ended flag directly.
  void SetIsGameEnded(bool ended) override { _isGameEnded = ended; }
  /// True while the game is paused.
  bool IsOnPause() const override { return _isOnPause; }
  /// Writes the pause flag directly (the time scale is left alone).
  void SetIsOnPause(bool paused) override { _isOnPause = paused; }
  /// True once the level was won.
  bool IsGameWinned() const override { return _isGameWinned; }
  /// Scaled play time in seconds since creation or the last Reload.
  float SpentTime() const { return _spentTime; }

  /// Ends the level as won: flags, win report, counters up, confetti, win panel. Runs every time.
  void Win() override;
  /// Ends the level as lost, once: fail report, ended flag, fail panel.
  void Fail() override;
  /// Time scale 0, then the pause flag.
  void Pause() override;
  /// Time scale 1, then the pause flag cleared.
  void UnPause() override;
  /// Back to playing: flags cleared, play time 0, the interface refreshed. Leaves the time scale.
  void Reload() override;
  /// Does nothing.
  void Init() {}
  /// Does nothing.
  void CheckForWin() {}

  /// Registers this instance, or destroys this object when another live one is registered.
  void Awake() override;
  /// Time scale 1 and the "CURRENT LEVEL: " line.
  void Start() override;
  /// Counts play time; in the developer profile the Space key resets the level to 1 and the W key
  /// wins (a player's keys do neither).
  void Update() override;

  /// Nothing reads it.
  bool DEBUG_MODE = false;

 private:
  // The win report holds the counters' transaction until its event is queued.
  engine::Routine SendWinInfoToAnalytics(engine::Preferences::Transaction counters);
  engine::Routine SendFailInfoToAnalytics();
  engine::Routine SendLevelEndReport(const char* result, engine::Preferences::Transaction counters);
  void RecordState(const char* state);
  // Adds the diamonds taken in the won level to the total in the data file.
  void BankDiamonds();

  engine::Ref<RSceneManager> _sceneManager;
  engine::Ref<UIcontroller> _ui;
  engine::Ref<InGameButtons> _buttons;
  engine::Ref<UIeffects> _uiEffects;
  bool _isGameEnded = false;
  bool _isGameWinned = false;
  bool _isOnPause = false;
  float _spentTime = 0.0f;
};

}  // namespace game
