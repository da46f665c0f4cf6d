/*
 * Turns a polyline into pointer events. After each frame the machine's nearest point on the route
 * is found, an aim point is taken further along, and the bearing to it becomes a screen x that is
 * fed to the engine's input. Tracker remembers the progress, so its answers depend on earlier
 * calls. The press must come first, because it fixes the heading from which later pointer
 * positions are measured; once released, nothing more is fed.
 */
#include "autopilot/route_follower.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "game/driving/steering_model.h"

#include <algorithm>
#include <cmath>

namespace autopilot {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / 60.0;
// The finger's height on the screen: low, where a thumb rests.
constexpr int kFingerY = 700;
// How far ahead on the route the finger aims, in units.
constexpr double kLookAhead = 4.5;

double Round4(double t) { return std::round(t * 10000.0) / 10000.0; }

}  // namespace

/// Follows a polyline, remembering how far along it the machine has come.
class RouteFollower::Tracker {
 public:
  explicit Tracker(std::vector<RoutePoint> route) : _route(std::move(route)) {}

  /// The point kLookAhead further along the route than the machine's nearest point, and whether
  /// the route has run out.
  RoutePoint Aim(const RoutePoint& at, bool& done) {
    double best = 1e18;
    size_t bestSeg = _seg;
    double bestT = 0.0;
    // The search starts at the segment reached last and covers at most six, so progress does not
    // fall back to an earlier segment and a route passing close to itself cannot pull the aim far
    // ahead.
    for (size_t s = _seg; s + 1 < _route.size() && s < _seg + 6; ++s) {
      const RoutePoint& a = _route[s];
      const RoutePoint& b = _route[s + 1];
      const double vx = b.x - a.x;
      const double vz = b.z - a.z;
      const double len2 = vx * vx + vz * vz;
      // The share of the segment at which the machine projects: from (0, 0) to (0, 10) with the
      // machine at (1, 4), t is 40 / 100 = 0.4 and d is 1. A segment without length counts as its
      // start.
      double t = len2 > 0.0 ? ((at.x - a.x) * vx + (at.z - a.z) * vz) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double d = std::hypot(a.x + vx * t - at.x, a.z + vz * t - at.z);
      if (d < best) {
        best = d;
        bestSeg = s;
        bestT = t;
      }
    }
    _seg = bestSeg;
    // The route has run out only when the nearest point is the very last one.
    done = _seg + 2 >= _route.size() && bestT >= 1.0;
    double left = kLookAhead;
    size_t s = _seg;
    // Needs at least two points; AfterFrame returns early for shorter routes.
    RoutePoint from{_route[s].x + (_route[s + 1].x - _route[s].x) * bestT,
                    _route[s].z + (_route[s + 1].z - _route[s].z) * bestT};
    while (s + 1 < _route.size()) {
      const RoutePoint& b = _route[s + 1];
      const double d = std::hypot(b.x - from.x, b.z - from.z);
      // Only distances shorter than left are subtracted, so left stays above zero and d cannot be
      // zero in the division.
      if (d >= left) {
        return {from.x + (b.x - from.x) * left / d, from.z + (b.z - from.z) * left / d};
      }
      left -= d;
      from = b;
      ++s;
    }
    // Past the end: keep straight on along the last segment.
    const RoutePoint& a = _route[_route.size() - 2];
    const RoutePoint& b = _route.back();
    const double d = std::max(1e-6, std::hypot(b.x - a.x, b.z - a.z));
    return {b.x + (b.x - a.x) / d * left, b.z + (b.z - a.z) / d * left};
  }

 private:
  std::vector<RoutePoint> _route;
  size_t _seg = 0;
};

// The tracker copies the member _route, which is declared before it and so already filled; the
// parameter has been moved from by then.
RouteFollower::RouteFollower(std::vector<RoutePoint> route, int screenWidth, double swerveAt,
                             Recorder recorder)
    : _route(std::move(route)),
      _width(screenWidth),
      _swerveAt(swerveAt),
      _recorder(std::move(recorder)),
      _tracker(std::make_unique<Tracker>(_route)),
      _lastX(screenWidth * 0.5) {}

// Defined here because unique_ptr needs the complete Tracker to delete it.
RouteFollower::~RouteFollower() = default;

void RouteFollower::Emit(engine::InputEvent::Type type, const char* name, double x, double at) {
  engine::InputEvent event;
  event.type = type;
  event.position = engine::Vec2(static_cast<float>(x), static_cast<float>(kFingerY));
  engine::Input::Feed(event);
  if (_recorder) _recorder(at, name, static_cast<int>(x), kFingerY);
  _sinceEmit = 0;
}

void RouteFollower::AfterFrame(engine::SceneObject* machine, bool levelEnded) {
  using engine::InputEvent;
  // An event stamped half a frame ahead is fed before the same frame when replayed.
  const double at = Round4(engine::Time::UnscaledTimeSinceStart() + kDt * 0.5);
  ++_sinceEmit;
  if (machine == nullptr || levelEnded || _released || _route.size() < 2) return;
  const engine::Vec3 p = machine->GetTransform().Position();
  double heading = machine->GetTransform().EulerAngles().y;
  if (heading > 180.0) heading -= 360.0;
  if (!_pressed && engine::Time::UnscaledTimeSinceStart() > 0.5) {
    _startHeading = heading > 100.0 ? heading - 360.0 : heading;
    Emit(InputEvent::Type::PointerDown, "pointer_down", std::round(_lastX), at);
    _pressed = true;
  } else if (_pressed) {
    bool done = false;
    const RoutePoint aim = _tracker->Aim({p.x, p.z}, done);
    double want = std::atan2(aim.x - p.x, aim.z - p.z) * 180.0 / kPi;
    if (_swerveAt > 0.0 && engine::Time::TimeSinceStart() >= _swerveAt) want = 90.0;
    // A bearing equal to the start heading gives the middle of the screen, where the press was
    // made; a difference of kDegreesPerWidth gives one full width.
    double x = _width * 0.5 + (want - _startHeading) * _width /
                                  static_cast<double>(game::SteeringModel::kDegreesPerWidth);
    x = std::round(std::clamp(x, 0.0, _width - 1.0));
    if (done && _swerveAt <= 0.0) {
      Emit(InputEvent::Type::PointerUp, "pointer_up", _lastX, at);
      // Changes under two pixels, or sooner than the third frame after the last event, are held
      // back. The target is worked out anew each frame, so a skipped move is made up later.
      _released = true;
    } else if (std::fabs(x - _lastX) >= 2.0 && _sinceEmit >= 3) {
      Emit(InputEvent::Type::PointerMove, "pointer_move", x, at);
      _lastX = x;
    }
  }
}

void RouteFollower::Finish(double t) {
  if (_pressed && !_released && _recorder) {
    _recorder(Round4(t), "pointer_up", static_cast<int>(_lastX), kFingerY);
  }
  _released = true;
}

}  // namespace autopilot
