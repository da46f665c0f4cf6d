#include "route_driver.h"

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/scene_files.h"
#include "game/driving/steering_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace levelgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / 60.0;
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
// The finger's height on the screen: low, where a thumb rests.
constexpr int kFingerY = 700;
// How far ahead on the route the finger aims, in units.
constexpr double kLookAhead = 4.5;

/// Follows a polyline, remembering how far along it the machine has come.
class RouteTracker {
 public:
  explicit RouteTracker(std::vector<GroundPoint> route) : _route(std::move(route)) {}

  /// The point kLookAhead further along the route than the machine's nearest point, and whether
  /// the route has run out.
  GroundPoint Aim(const GroundPoint& at, bool& done) {
    double best = 1e18;
    size_t bestSeg = _seg;
    double bestT = 0.0;
    for (size_t s = _seg; s + 1 < _route.size() && s < _seg + 6; ++s) {
      const GroundPoint& a = _route[s];
      const GroundPoint& b = _route[s + 1];
      const double vx = b.x - a.x;
      const double vz = b.z - a.z;
      const double len2 = vx * vx + vz * vz;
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
    done = _seg + 2 >= _route.size() && bestT >= 1.0;
    double left = kLookAhead;
    size_t s = _seg;
    GroundPoint from{_route[s].x + (_route[s + 1].x - _route[s].x) * bestT,
                     _route[s].z + (_route[s + 1].z - _route[s].z) * bestT};
    while (s + 1 < _route.size()) {
      const GroundPoint& b = _route[s + 1];
      const double d = std::hypot(b.x - from.x, b.z - from.z);
      if (d >= left) {
        return {from.x + (b.x - from.x) * left / d, from.z + (b.z - from.z) * left / d};
      }
      left -= d;
      from = b;
      ++s;
    }
    // Past the end: keep straight on along the last segment.
    const GroundPoint& a = _route[_route.size() - 2];
    const GroundPoint& b = _route.back();
    const double d = std::max(1e-6, std::hypot(b.x - a.x, b.z - a.z));
    return {b.x + (b.x - a.x) / d * left, b.z + (b.z - a.z) / d * left};
  }

 private:
  std::vector<GroundPoint> _route;
  size_t _seg = 0;
};

double Round4(double t) { return std::round(t * 10000.0) / 10000.0; }

}  // namespace

DriveResult DriveRoute(const DriveOptions& options) {
  using namespace engine;
  if (options.route.size() < 2) throw std::runtime_error("the route needs two points or more");
  app::RegisterAllComponents();

  DriveResult result;
  int sink = Trace::AddSink([&](const std::string&, const Trace::Fields& event) {
    const std::string kind = event.value("kind", "");
    if (kind == "state" && result.end.empty()) {
      const std::string state = event.value("state", "");
      if (state == "won" || state == "lost") {
        result.end = state;
        result.endTime = event.value("time", 0.0);
      }
    }
    if (kind == "scene_loaded") {
      const std::string name = event.value("name", "");
      if (name != "Main") result.sceneName = name;
    }
  });

  // The game's own headless run, at the replays' screen; the finger moves after each frame, so
  // that what it feeds takes effect in the next one, as a replay feeds it.
  app::RunOptions run;
  run.scene = "Main";
  run.seconds = options.seconds;
  run.dt = kDt;
  run.seed = 1;
  run.dataDir = options.dataDir;
  run.screenWidth = kWidth;
  run.screenHeight = kHeight;
  run.assetsDir = options.assetsDir;
  run.level = options.level;
  Engine* engine = nullptr;
  run.beforeLoad = [&](Engine& running, data::SceneFiles&) { engine = &running; };

  RouteTracker tracker(options.route);
  bool pressed = false;
  bool released = false;
  double startHeading = 0.0;
  double lastX = kWidth * 0.5;
  int sinceEmit = 0;
  const double end = options.seconds - 1e-9;
  // Feeds the touch to the game now and writes it down as the input file will replay it.
  auto emit = [&](InputEvent::Type type, const char* name, double x, double at) {
    InputEvent event;
    event.type = type;
    event.position = Vec2(static_cast<float>(x), static_cast<float>(kFingerY));
    Input::Feed(event);
    result.events.push_back(
        {{"t", at}, {"type", name}, {"x", static_cast<int>(x)}, {"y", kFingerY}});
    sinceEmit = 0;
  };
  double endedAt = 0.0;
  run.afterFrame = [&]() {
    endedAt = Time::UnscaledTimeSinceStart();
    if (endedAt >= end) {
      // The run ends after this frame: count what is left of the level.
      int diamonds = 0;
      for (int i = 0; i < 200; ++i) {
        diamonds += engine->Find("Diamond" + std::to_string(i)) != nullptr;
      }
      result.diamondsLeft = diamonds;
      return true;
    }
    // An event stamped half a frame ahead is fed before the same frame when replayed.
    const double at = Round4(Time::UnscaledTimeSinceStart() + kDt * 0.5);
    ++sinceEmit;
    SceneObject* machine = engine->Find("Machine");
    if (machine == nullptr || !result.end.empty() || released) return true;
    const Vec3 p = machine->GetTransform().Position();
    double heading = machine->GetTransform().EulerAngles().y;
    if (heading > 180.0) heading -= 360.0;
    if (!pressed && Time::UnscaledTimeSinceStart() > 0.5) {
      startHeading = heading > 100.0 ? heading - 360.0 : heading;
      emit(InputEvent::Type::PointerDown, "pointer_down", std::round(lastX), at);
      pressed = true;
    } else if (pressed) {
      bool done = false;
      const GroundPoint aim = tracker.Aim({p.x, p.z}, done);
      double want = std::atan2(aim.x - p.x, aim.z - p.z) * 180.0 / kPi;
      if (options.swerveAt > 0.0 && Time::TimeSinceStart() >= options.swerveAt) want = 90.0;
      double x = kWidth * 0.5 + (want - startHeading) * kWidth /
                                    static_cast<double>(game::SteeringModel::kDegreesPerWidth);
      x = std::round(std::clamp(x, 0.0, kWidth - 1.0));
      if (done && options.swerveAt <= 0.0) {
        emit(InputEvent::Type::PointerUp, "pointer_up", lastX, at);
        released = true;
      } else if (std::fabs(x - lastX) >= 2.0 && sinceEmit >= 3) {
        emit(InputEvent::Type::PointerMove, "pointer_move", x, at);
        lastX = x;
      }
    }
    return true;
  };
  const int code = app::RunHeadless(run);
  Trace::RemoveSink(sink);
  if (engine == nullptr || result.sceneName.empty()) {
    throw std::runtime_error("the main scene did not load (exit " + std::to_string(code) + ")");
  }
  if (pressed && !released) {
    result.events.push_back({{"t", Round4(endedAt)},
                             {"type", "pointer_up"},
                             {"x", static_cast<int>(lastX)},
                             {"y", kFingerY}});
  }
  return result;
}

}  // namespace levelgen
