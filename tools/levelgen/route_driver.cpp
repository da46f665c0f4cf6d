#include "route_driver.h"

#include "app/engine_setup.h"
#include "app/headless_runner.h"
#include "autopilot/route_follower.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/data/scene_files.h"

#include <stdexcept>

namespace levelgen {
namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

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

  std::vector<autopilot::RoutePoint> route;
  for (const GroundPoint& p : options.route) route.push_back({p.x, p.z});
  // Feeds the touch to the game and writes it down as the input file will replay it.
  autopilot::RouteFollower follower(
      std::move(route), kWidth, options.swerveAt, [&](double t, const char* type, int x, int y) {
        result.events.push_back({{"t", t}, {"type", type}, {"x", x}, {"y", y}});
      });
  const double end = options.seconds - 1e-9;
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
    follower.AfterFrame(engine->Find("Machine"), !result.end.empty());
    return true;
  };
  const int code = app::RunHeadless(run);
  Trace::RemoveSink(sink);
  if (engine == nullptr || result.sceneName.empty()) {
    throw std::runtime_error("the main scene did not load (exit " + std::to_string(code) + ")");
  }
  follower.Finish(endedAt);
  return result;
}

}  // namespace levelgen
