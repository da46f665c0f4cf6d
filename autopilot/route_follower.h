#pragma once

#include "engine/core/input.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class SceneObject;
}

namespace autopilot {

/// A point of a route on the ground: world x and z.
struct RoutePoint {
  double x = 0.0;
  double z = 0.0;
};

/// Drives a level along a given route as a finger held on the screen would, for the replays that
/// the level generator records: it presses half a second into the run and, while it holds, moves
/// the pointer so that the machine heads for a point a few units ahead on the route (the steering
/// of game/driving/steering_model.h), and lets go where the route ends. With a swerve time it
/// steers hard right from then on instead, off the road (a losing replay). Call AfterFrame after
/// every frame; what it feeds takes effect in the next one, as a replay feeds it.
class RouteFollower {
 public:
  /// Called with every touch fed: its replay time, its type ("pointer_down", "pointer_move",
  /// "pointer_up") and its position in pixels.
  using Recorder = std::function<void(double t, const char* type, int x, int y)>;

  /// screenWidth is the run's screen width in pixels; swerveAt above 0 swerves from then on.
  RouteFollower(std::vector<RoutePoint> route, int screenWidth, double swerveAt, Recorder recorder);
  ~RouteFollower();
  RouteFollower(const RouteFollower&) = delete;
  RouteFollower& operator=(const RouteFollower&) = delete;

  /// After a frame: looks at the machine (nullptr when there is none) and feeds the next touch,
  /// unless the level has ended.
  void AfterFrame(engine::SceneObject* machine, bool levelEnded);
  /// At the end of the run, at time t: lifts a finger still down (only written down).
  void Finish(double t);

 private:
  void Emit(engine::InputEvent::Type type, const char* name, double x, double at);

  class Tracker;
  std::vector<RoutePoint> _route;
  int _width;
  double _swerveAt;
  Recorder _recorder;
  std::unique_ptr<Tracker> _tracker;
  bool _pressed = false;
  bool _released = false;
  double _startHeading = 0.0;
  double _lastX = 0.0;
  int _sinceEmit = 0;
};

}  // namespace autopilot
