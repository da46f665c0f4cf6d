#pragma once

#include "autopilot/level_grid.h"

#include <vector>

namespace autopilot {

/// The machine as the planner sees it.
struct MachineState {
  /// Position on the ground plane: world x and z.
  engine::Vec2 position{0.0f};
  /// Heading in degrees about the vertical axis, 0 along +z, positive towards +x.
  float heading = 0.0f;
  /// Current forward speed and the cruise it speeds up to.
  float speed = 0.0f;
  float cruise = 5.0f;
  /// Seconds left of the standstill at the start (0 once it drives).
  float startDelay = 0.0f;
  /// Length of a frame in seconds (the heading eases towards its target once per frame).
  float frameDt = 1.0f / 60.0f;
  /// The machine has crossed the finish; what matters now is a straight run-out on the ground.
  bool pastFinish = false;
  /// Road length from the car to the machine: the car reaches the finish that much later.
  float carLag = 3.0f;
  /// Once past the finish: road length the machine still drives before the car reaches it.
  float toCarFinish = 3.0f;
};

/// Chooses where the machine should head. The level is a grid (LevelGrid); a cost-to-go field,
/// built once per grid by a search from the finish backwards, says how far the finish is from
/// every cell along a route that keeps clear of obstacles and edges and never turns back (the
/// machine never heads more than 90 degrees from +z). Each decision tries a fan of steering
/// plans (one target heading now, another later), runs the machine's own steering and speed
/// forward over a few seconds for each, throws out those that leave the ground or pass an
/// obstacle too close for the car that follows on the same road, and keeps the one that ends
/// nearest the finish, with a bonus for diamonds on the way.
class AutopilotPlanner {
 public:
  /// Distances that the car on the road needs from obstacles and the machine from edges.
  struct Tuning {
    float hardObstacle = 0.9f;
    float softObstacle = 1.6f;
    float obstacleWeight = 6.0f;
    float hardEdge = 0.12f;
    float softEdge = 1.4f;
    float edgeWeight = 8.0f;
    /// Seconds looked ahead, and the time after which the second heading of a plan applies.
    float horizon = 2.6f;
    float switchTime = 0.45f;
    float step = 0.05f;
    /// Road length that the run-out after the finish needs straight ahead on the ground (the
    /// slow-down from cruise takes about 6.3 units), and how far the car follows behind the
    /// machine.
    float runOut = 8.0f;
    /// Cost (in units of road) that a diamond on the way is worth.
    float diamondBonus = 4.0f;
    float diamondReach = 1.0f;
    /// Cost of turning, per squared degree of heading change in one step.
    float turnWeight = 0.015f;
  };

  AutopilotPlanner() = default;
  explicit AutopilotPlanner(Tuning tuning) : _base(tuning), _tuning(tuning) {}

  /// Takes a new grid and builds its cost-to-go field; where the usual margins leave no way from
  /// start to the finish, tighter ones are tried.
  void SetGrid(LevelGrid grid, engine::Vec2 start);
  /// True when the finish can be reached from near start.
  bool ReachableFrom(engine::Vec2 start) const;
  /// The margins in use.
  const Tuning& Active() const { return _tuning; }
  const LevelGrid& Grid() const { return _grid; }
  bool HasGrid() const { return _grid.Nx() > 1; }
  /// The cost-to-go of a cell (infinite where the finish cannot be reached).
  float CostToGo(int index) const { return _cost[static_cast<size_t>(index)]; }
  /// True when the cell is one the road may cross.
  bool Free(int index) const;

  /// The target heading, in degrees within -90..90, for the machine in state; diamonds are the
  /// positions of the diamonds still in the level.
  float Decide(const MachineState& state, const std::vector<engine::Vec2>& diamonds);
  /// The last decision's predicted path (for pictures and tests).
  const std::vector<engine::Vec2>& Predicted() const { return _predicted; }

  /// Length of straight ground ahead of a pose, up to limit.
  float StraightGround(engine::Vec2 position, float heading, float limit) const;

 private:
  struct Outcome {
    double score = 0.0;
    bool failed = false;
  };
  /// Runs one plan: first for the switch time, then second, or, when follow is 1 or more, the
  /// heading towards the point kLookAhead[follow - 1] units ahead on the best way to the finish.
  Outcome Evaluate(const MachineState& state, float first, float second, int follow,
                   const std::vector<engine::Vec2>& diamonds,
                   std::vector<engine::Vec2>* path) const;
  float Penalty(int index) const;
  /// The heading towards the point kLookAhead[follow - 1] units ahead of p along the best way, or
  /// fallback where there is none.
  float FollowHeading(engine::Vec2 p, int follow, float fallback) const;
  /// Fills _ahead from _next.
  void BuildLookAhead();

  static constexpr size_t kLookAheads = 3;
  static constexpr float kLookAhead[kLookAheads] = {2.0f, 3.5f, 5.5f};
  void BuildCostField();

  Tuning _base;
  Tuning _tuning;
  LevelGrid _grid;
  std::vector<float> _cost;
  /// For each cell, the next cell on its best way to the finish (-1 for none).
  std::vector<int> _next;
  /// For each cell and look-ahead distance, the cell that far ahead on its best way.
  std::vector<int> _ahead[kLookAheads];
  std::vector<engine::Vec2> _predicted;
  float _last = 0.0f;
};

}  // namespace autopilot
