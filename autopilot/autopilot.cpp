/*
 * Plays a level by feeding pointer events and measures how the run went. AfterFrame is the driver
 * and runs once after each engine frame: when the machine is missing or inactive it looks for
 * another and StartLevel resets the per-level state, then BuildPlan turns a scan of the level into
 * the planner's grid. Track updates the report whether or not steering is on. When steering, one
 * press is held through the level: the planner's target heading becomes a pointer x, which Feed
 * sends to the engine and to the recorder. _pressed and _released together keep it to one press
 * and one release per level.
 */
#include "autopilot/autopilot.h"

#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "game/driving/car_collision.h"
#include "game/driving/car_mover.h"
#include "game/driving/road_creator_mover.h"
#include "game/driving/road_path_creator.h"
#include "game/driving/steering_model.h"
#include "game/flow/game_monitor.h"
#include "game/level_objects/cargo_holder.h"
#include "game/level_objects/diamond.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace autopilot {

using engine::InputEvent;
using engine::Vec2;
using engine::Vec3;

namespace {

// The finger rests low in the middle of the screen, away from the buttons at the top.
constexpr float kPointerHeight = 0.35f;
// Seconds of game time. The sum restarts from zero at each decision, so the real interval is
// rounded up to whole frames: at 0.04 s a frame, a decision falls on every third frame, 0.12 s
// apart.
constexpr double kDecisionPeriod = 0.1;
constexpr double kRescanPeriod = 0.5;
// A drag over a third of the screen turns the target by 90 degrees.
constexpr float kDegreesPerWidth = game::SteeringModel::kDegreesPerWidth;

// Takes the first match in scene and object order and skips inactive objects. The pointer is not
// owned, and it is null when nothing matches.
template <class T>
T* FindFirst() {
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    for (const auto& object : scene->Objects()) {
      if (!object->ActiveInHierarchy()) continue;
      if (T* found = object->GetComponent<T>()) return found;
    }
  }
  return nullptr;
}

int CountDiamonds() {
  int count = 0;
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    for (const auto& object : scene->Objects()) {
      if (object->ActiveInHierarchy() && object->GetComponent<game::Diamond>() != nullptr) ++count;
    }
  }
  return count;
}

// Counts only the entries that test true, so the result can be smaller than the size of the list.
int LiveEntries(const game::CargoHolder::CargoList& list) {
  int count = 0;
  for (const auto& item : list) count += item ? 1 : 0;
  return count;
}

// The heading as the machine reads it at a press: degrees in (-260, 100].
float PressAngle(const engine::Transform& transform) {
  // A yaw of 350 gives -10 and one of 170 gives -190, while 100 stays 100.
  float angle = engine::math::WrapAngle360(transform.EulerAngles().y);
  return angle > 100.0f ? angle - 360.0f : angle;
}

// Degrees from -180 to 180, with 0 along +z and 90 along +x. This is not the range of PressAngle:
// a forward vector that reads 170 here can be -190 there, so the two must not be mixed.
float Heading(const engine::Transform& transform) {
  Vec3 f = transform.Forward();
  return std::atan2(f.x, f.z) * 180.0f / engine::math::Pi;
}

// Drops the height, so the y of the result holds the world z.
Vec2 Flat(const Vec3& p) { return Vec2(p.x, p.z); }

// CARGOROAD_AUTOPILOT_DEBUG prints every decision, for a look at a level it does not win.
bool DebugPrints() {
  // The environment is read once, at the first call, and a variable set to any value turns the
  // prints on.
  static const bool debug = std::getenv("CARGOROAD_AUTOPILOT_DEBUG") != nullptr;
  return debug;
}

}  // namespace

Autopilot::Autopilot(bool steer) : _steer(steer) {}
Autopilot::~Autopilot() = default;

void Autopilot::Feed(InputEvent::Type type, float x) {
  if (!_steer) return;
  const float height = static_cast<float>(std::max(1, engine::Screen::Height()));
  InputEvent event;
  event.type = type;
  event.position = Vec2(x, height * kPointerHeight);
  engine::Input::Feed(event);
  // Kept so that a release goes out where the finger rests, and so that AfterFrame can skip moves
  // that change nothing.
  _pointerX = x;
  // Fed after this frame, so it belongs to the next one: a replay feeds an event before the
  // first frame that starts after its time.
  if (_recorder) _recorder(engine::Time::UnscaledTimeSinceStart() + 0.0005, event);
}

void Autopilot::StartLevel(game::RoadCreatorMover& machine) {
  // Must come before the flags are reset below, or a press held over from the last level would
  // never get its release.
  if (_pressed && !_released) Feed(InputEvent::Type::PointerUp, _pointerX);
  _machine = &machine;
  if (engine::Scene* scene = machine.GetSceneObject().GetScene(); scene && !_fixedName) {
    _report.scene = scene->Name();
  }
  _car = FindFirst<game::CarMover>();
  _carCollision = _car ? _car->GetComponent<game::CarCollision>() : nullptr;
  // The new planner has no grid, and that is what makes AfterFrame build a plan for this level.
  _planner = AutopilotPlanner();
  _scan = LevelScan();
  // The scene name is the one field carried over the reset of the report.
  std::string scene = _report.scene;
  _report = AutopilotReport();
  _report.scene = scene;
  _framesInLevel = 0;
  _levelTime = 0.0;
  // Large enough that the first decision is due on the frame after the press instead of a full
  // period later.
  _sinceDecision = 1e9;
  _sinceScan = 0.0;
  _pressed = false;
  _released = false;
  _pastFinish = false;
  _ended = false;
  _lastAt.reset();
}

void Autopilot::BuildPlan() {
  _scan = LevelScan::Read();
  const float machineY = _machine->GetTransform().Position().y;
  // Fallback height band for when there is no car, no collider or no footprint corners. With the
  // machine at height 2 it spans 1 to 2, and the margin below widens it to 0.95 to 2.05.
  float carLow = machineY - 1.0f;
  float carHigh = machineY;
  if (_car) {
    if (auto* collider = _car->GetComponent<engine::Collider>()) {
      Footprint car = FootprintOf(*collider);
      if (!car.corners.empty()) {
        carLow = car.minY;
        carHigh = car.maxY;
      }
    }
  }
  _planner.SetGrid(LevelGrid::Build(_scan, machineY, carLow - 0.05f, carHigh + 0.05f),
                   Flat(_machine->GetTransform().Position()));
  _report.diamondsPlaced = static_cast<int>(_scan.diamonds.size());
}

void Autopilot::AfterFrame() {
  game::RoadCreatorMover* machine = _machine.Get();
  if (machine == nullptr || !machine->GetSceneObject().ActiveInHierarchy()) {
    machine = FindFirst<game::RoadCreatorMover>();
    if (machine == nullptr) return;
    StartLevel(*machine);
  }
  ++_framesInLevel;
  const double dt = engine::Time::DeltaTime();
  _levelTime += dt;
  // The level's objects have all started by the second frame (an obstacle without a collider
  // gets its mesh collider in its first frame).
  if (_framesInLevel < 2) return;
  if (!_planner.HasGrid()) BuildPlan();

  game::GameMonitor* monitor = game::GameMonitor::Instance();
  const auto& cargo = game::CargoHolder::Cargo();
  // The highest count seen while the machine stands still before the finish, so cargo lost on the
  // way does not lower it.
  if (machine->ForwardSpeed() <= 0.0f && !_pastFinish) {
    _report.cargoLoaded = std::max(_report.cargoLoaded, LiveEntries(cargo));
  }
  if (monitor != nullptr && monitor->IsGameEnded()) {
    // The result is taken once, on the first frame that sees the game ended; later frames only
    // return.
    if (!_ended) {
      _ended = true;
      _report.won = monitor->IsGameWinned();
      _report.lost = !_report.won;
      _report.time = monitor->SpentTime();
      if (auto snapshot = game::CargoHolder::CargoOnFinish(); snapshot && _report.won) {
        _report.cargoDelivered = LiveEntries(*snapshot);
      }
      _report.diamondsPicked = std::max(0, _report.diamondsPlaced - CountDiamonds());
    }
    if (_pressed && !_released) {
      Feed(InputEvent::Type::PointerUp, _pointerX);
      _released = true;
    }
    return;
  }
  // Comes before the test of _steer, so a run steered by someone else is measured too.
  Track();
  if (!_steer) return;

  const bool carFinished = _carCollision && _carCollision->Finished();
  if (carFinished || !game::RoadCreatorMover::NeedToMove()) {
    // Steering is over: the finish takes the machine to rest, or it crashed or fell.
    if (_pressed && !_released) {
      // _pressed stays true after the release, so no second press can follow in this level.
      Feed(InputEvent::Type::PointerUp, _pointerX);
      _released = true;
    }
    return;
  }
  const engine::Transform& transform = machine->GetTransform();
  const float width = static_cast<float>(std::max(1, engine::Screen::Width()));
  if (!_pressed) {
    // Pressed where the pointer's x stands for the absolute heading: heading 0 at the middle,
    // +-90 degrees a third of the width to either side; every target stays inside the screen.
    _pressAngle = PressAngle(transform);
    // With 270 degrees to a width of 1080, heading 90 presses at 540 + 360 = 900. Heading -190
    // would land at -220 and is clamped to 0; later targets still come out right because they are
    // measured from _pressX and _pressAngle, not from the middle.
    _pressX = width * 0.5f + _pressAngle * width / kDegreesPerWidth;
    _pressX = std::clamp(_pressX, 0.0f, width - 1.0f);
    Feed(InputEvent::Type::PointerDown, _pressX);
    _pressed = true;
    return;
  }
  _sinceDecision += dt;
  _sinceScan += dt;
  if (_sinceScan >= kRescanPeriod) {
    _sinceScan = 0.0;
    // Something on the ground moved: plan again over the level as it stands.
    const double signature = LevelScan::Read().signature;
    // The tolerance ignores tiny numeric differences. BuildPlan replaces _scan, so the next
    // comparison is against the level as just planned.
    if (std::fabs(signature - _scan.signature) > 1e-3) {
      if (DebugPrints()) {
        std::fprintf(stderr, "t %.2f the level moved (%.4f to %.4f): planning again\n", _levelTime,
                     _scan.signature, signature);
      }
      BuildPlan();
    }
  }
  if (_sinceDecision < kDecisionPeriod) return;
  _sinceDecision = 0.0;

  MachineState state;
  state.position = Flat(transform.Position());
  state.heading = Heading(transform);
  state.speed = machine->ForwardSpeed();
  state.cruise = std::max(machine->CruiseSpeed(), state.speed);
  // What is left of the start delay, counted from the frame that found the machine and never below
  // zero. A machine already moving has none left.
  state.startDelay = static_cast<float>(
      std::max(0.0, static_cast<double>(game::SteeringModel::kStartDelay) - _levelTime));
  if (state.speed > 0.0f) state.startDelay = 0.0f;
  state.frameDt = static_cast<float>(std::max(1e-4, dt));
  int cell = _planner.Grid().IndexAt(state.position.x, state.position.y);
  // How far the car runs behind on the road: it reaches the finish that much after the machine.
  const game::RoadPathCreator* road = machine->GetComponent<game::RoadPathCreator>();
  // Needs a name of its own because points may refer to it until the end of the function.
  const std::vector<Vec3> noPoints;
  const std::vector<Vec3>& points = road ? road->Points() : noPoints;
  // Flat length of the road over the points from up to, but not including, to. From 3 to 6 it adds
  // the segments 3-4 and 4-5; with fewer than two points it is zero.
  auto roadLength = [&](size_t from, size_t to) {
    float length = 0.0f;
    for (size_t i = from; i + 1 < to && i + 1 < points.size(); ++i) {
      length += glm::length(Flat(points[i + 1]) - Flat(points[i]));
    }
    return length;
  };
  // Without a car the index is one past the last point, which makes both the distance to the road
  // and the road length zero.
  const size_t carIndex =
      _car ? static_cast<size_t>(std::max(0, _car->CurrentIdx())) : points.size();
  const Vec2 carAt = _car ? Flat(_car->GetTransform().Position()) : state.position;
  float carToRoad = 0.0f;
  if (carIndex < points.size()) carToRoad = glm::length(Flat(points[carIndex]) - carAt);
  if (!points.empty()) {
    // Three parts: the car to its current road point, the road from there to its last point, and
    // that point to the machine. For example 0.5 + 8 + 0.3 gives a lag of 8.8.
    state.carLag = carToRoad + roadLength(carIndex, points.size()) +
                   glm::length(state.position - Flat(points.back()));
  }
  // A cell below zero is outside the grid and must be ruled out before FinishCell. The flag stays
  // set once the machine has entered the finish, and the road's size at that moment marks how far
  // the car still has to go.
  if (cell >= 0 && _planner.Grid().FinishCell(cell) && !_pastFinish) {
    _pastFinish = true;
    _finishRoadIndex = points.size();
  }
  if (_pastFinish) {
    state.toCarFinish =
        carIndex < _finishRoadIndex ? carToRoad + roadLength(carIndex, _finishRoadIndex) : 0.0f;
  }
  state.pastFinish = _pastFinish;
  // Gathered anew for each decision, so diamonds that are gone or inactive no longer attract the
  // planner.
  std::vector<Vec2> diamonds;
  for (engine::Scene* scene : engine::SceneManager::LoadedScenes()) {
    for (const auto& object : scene->Objects()) {
      if (object->ActiveInHierarchy() && object->GetComponent<game::Diamond>() != nullptr) {
        diamonds.push_back(Flat(object->GetTransform().Position()));
      }
    }
  }
  const float target = _planner.Decide(state, diamonds);
  if (DebugPrints()) {
    std::fprintf(stderr,
                 "t %.2f pos %.2f %.2f heading %.1f speed %.2f past %d -> %.0f cost %.2f car %.2f "
                 "%.2f\n",
                 _levelTime, state.position.x, state.position.y, state.heading, state.speed,
                 state.pastFinish, target, cell >= 0 ? _planner.CostToGo(cell) : -1.0f, carAt.x,
                 carAt.y);
    if (_car && carIndex < points.size()) {
      const Vec3 c = _car->GetTransform().Position();
      const Vec3 q = points[carIndex];
      std::fprintf(stderr, "   car idx %zu of %zu at %.3f %.3f %.3f target %.3f %.3f %.3f\n",
                   carIndex, points.size(), c.x, c.y, c.z, q.x, q.y, q.z);
    }
  }
  // The inverse of the machine's reading of a drag: pressed at 540 with angle 0 on a width of
  // 1080, a target of 45 gives x = 540 + 180 = 720.
  float x = _pressX + (target - _pressAngle) * width / kDegreesPerWidth;
  x = std::clamp(x, 0.0f, width - 1.0f);
  if (std::fabs(x - _pointerX) > 1e-3f) Feed(InputEvent::Type::PointerMove, x);
}

// Needs a live machine, which AfterFrame has made sure of. The loss point is set at most once per
// level, and the driving figures and clearances stop at the loss or the car's finish.
void Autopilot::Track() {
  game::RoadCreatorMover* machine = _machine.Get();
  game::CarMover* car = _car.Get();
  const bool carFinished = _carCollision && _carCollision->Finished();
  const Vec2 machineAt = Flat(machine->GetTransform().Position());
  // Samples the path about every 0.2 units instead of every frame.
  if (_report.path.empty() || glm::length(_report.path.back() - machineAt) > 0.2f) {
    if (game::RoadCreatorMover::NeedToMove() || carFinished) _report.path.push_back(machineAt);
  }
  if (!_report.lossPoint && !carFinished) {
    if (car && (car->WasDTP() || !car->NeedToMove())) {
      // The car crashed, or it fell off the road (which only ends the level once the machine,
      // with nothing behind it to finish, falls too).
      _report.lossPoint = Flat(car->GetTransform().Position());
      if (DebugPrints()) {
        std::fprintf(stderr, "car lost at %.2f %.2f (crash %d), machine at %.2f %.2f\n",
                     _report.lossPoint->x, _report.lossPoint->y, car->WasDTP(), machineAt.x,
                     machineAt.y);
      }
    } else if (!game::RoadCreatorMover::NeedToMove()) {
      _report.lossPoint = machineAt;
    }
  }
  if (carFinished || _report.lossPoint || !_planner.HasGrid()) return;
  _report.cruise = machine->CruiseSpeed();
  if (machine->ForwardSpeed() > 0.0f && game::RoadCreatorMover::NeedToMove()) {
    const float heading = Heading(machine->GetTransform());
    // The first moving frame only stores a starting point, as there is nothing yet to measure
    // from.
    if (_lastAt) {
      _report.turned += std::fabs(heading - _lastHeading);
      _report.driven += glm::length(machineAt - *_lastAt);
    }
    _lastHeading = heading;
    _lastAt = machineAt;
  }
  const LevelGrid& grid = _planner.Grid();
  // A negative minimum counts as not measured and is replaced outright; after that the smaller
  // value stays, so 1.2 followed by 0.8 leaves 0.8.
  auto edge = [&](float value) {
    _report.minEdgeClearance =
        _report.minEdgeClearance < 0.0f ? value : std::min(_report.minEdgeClearance, value);
  };
  if (machine->ForwardSpeed() > 0.0f) edge(grid.EdgeDistanceAt(machineAt.x, machineAt.y));
  if (car && car->Speed() > 0.0f) {
    const Vec2 carAt = Flat(car->GetTransform().Position());
    edge(grid.EdgeDistanceAt(carAt.x, carAt.y));
    if (auto* collider = car->GetComponent<engine::Collider>()) {
      Footprint body = FootprintOf(*collider);
      // Uses the obstacles of the latest plan's scan, so one that has moved counts at its old
      // place until the next plan.
      for (const Footprint& obstacle : _scan.obstacles) {
        float gap = body.Distance(obstacle);
        _report.minObstacleClearance =
            _report.minObstacleClearance < 0.0f ? gap : std::min(_report.minObstacleClearance, gap);
      }
    }
  }
}

}  // namespace autopilot
