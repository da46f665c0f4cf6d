#pragma once

#include "autopilot/autopilot_planner.h"
#include "autopilot/level_scan.h"
#include "engine/core/input.h"
#include "engine/core/object.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game {
class RoadCreatorMover;
class CarMover;
class CarCollision;
}  // namespace game

namespace autopilot {

/// What the autopilot saw of the level it played.
struct AutopilotReport {
  std::string scene;
  bool won = false;
  bool lost = false;
  /// Play time of the level when it was won, in seconds.
  double time = 0.0;
  int cargoLoaded = 0;
  int cargoDelivered = 0;
  int diamondsPlaced = 0;
  int diamondsPicked = 0;
  /// Smallest gap between the car and an obstacle, and between the machine or the car and an
  /// edge of the ground, while they drove (a negative value means none was measured).
  float minObstacleClearance = -1.0f;
  float minEdgeClearance = -1.0f;
  /// The machine's cruising speed, units a second.
  float cruise = 0.0f;
  /// Degrees the machine turned, and units it drove, on its way to the finish (their ratio is
  /// the steering the level asks for).
  float turned = 0.0f;
  float driven = 0.0f;
  /// Where the machine went, oldest first, and where the level was lost.
  std::vector<engine::Vec2> path;
  std::optional<engine::Vec2> lossPoint;
};

/// Plays the level of the running game as a finger would: once the machine stands in a level it
/// presses inside the screen and, while holding, moves the pointer sideways to steer, feeding the
/// events to the engine's input like a touch. It reads the level through its colliders
/// (LevelScan) and plans with AutopilotPlanner; it never moves an object. Call AfterFrame after
/// every frame of the engine; the events it feeds take effect in the next frame.
class Autopilot {
 public:
  /// steer false only watches: it feeds nothing and still reports (for a map of a run played by
  /// hand or by a replay).
  explicit Autopilot(bool steer = true);
  ~Autopilot();
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  /// Looks at the game after a frame and feeds the input for the next one.
  void AfterFrame();
  /// Called with every event fed, timed for a replay (seconds of unscaled time; a replay feeds
  /// it before the first frame that starts after that time) and in the screen's own pixels.
  using Recorder = std::function<void(double t, const engine::InputEvent& event)>;
  /// Sets who writes the fed events down (nobody by default).
  void SetRecorder(Recorder recorder) { _recorder = std::move(recorder); }
  /// True once the level in play has been won or lost.
  bool LevelEnded() const { return _report.won || _report.lost; }
  /// What was seen of the level played last (or being played).
  const AutopilotReport& Report() const { return _report; }
  /// The level as first read, and its grid.
  const LevelScan& Scan() const { return _scan; }
  const AutopilotPlanner& Planner() const { return _planner; }
  /// Names the scene in the report.
  void SetSceneName(std::string name) {
    _report.scene = std::move(name);
    _fixedName = true;
  }

 private:
  void StartLevel(game::RoadCreatorMover& machine);
  void BuildPlan();
  void Feed(engine::InputEvent::Type type, float x);
  void Track();
  void Finish();

  engine::Ref<game::RoadCreatorMover> _machine;
  engine::Ref<game::CarMover> _car;
  engine::Ref<game::CarCollision> _carCollision;
  AutopilotPlanner _planner;
  LevelScan _scan;
  AutopilotReport _report;
  Recorder _recorder;
  int _framesInLevel = 0;
  double _levelTime = 0.0;
  double _sinceDecision = 1e9;
  double _sinceScan = 0.0;
  bool _pressed = false;
  bool _released = false;
  bool _pastFinish = false;
  size_t _finishRoadIndex = 0;
  float _pressX = 0.0f;
  float _pressAngle = 0.0f;
  float _pointerX = 0.0f;
  bool _ended = false;
  bool _steer = true;
  bool _fixedName = false;
  float _lastHeading = 0.0f;
  std::optional<engine::Vec2> _lastAt;
};

}  // namespace autopilot
