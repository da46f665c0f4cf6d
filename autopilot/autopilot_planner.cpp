#include "autopilot/autopilot_planner.h"

#include "engine/math/math.h"
#include "game/driving/steering_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace autopilot {

using engine::Vec2;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDeg = engine::math::Deg2Rad;
// Half the car's width, plus a hair: closer than this to an obstacle the car touches it.
constexpr float kCarHalfWidth = 0.75f;
}  // namespace

void AutopilotPlanner::SetGrid(LevelGrid grid, Vec2 start) {
  _grid = std::move(grid);
  // The usual margins first; where they leave no way to the finish (a gate barely wider than
  // the car, a bridge barely wider than nothing), tighter ones down to what the car needs.
  const Tuning usual = _base;
  const float obstacleSteps[] = {usual.hardObstacle, 0.8f, 0.74f};
  const float edgeSteps[] = {usual.hardEdge, 0.07f, 0.03f};
  for (int attempt = 0; attempt < 3; ++attempt) {
    _tuning = usual;
    _tuning.hardObstacle = std::min(usual.hardObstacle, obstacleSteps[attempt]);
    _tuning.hardEdge = std::min(usual.hardEdge, edgeSteps[attempt]);
    BuildCostField();
    if (ReachableFrom(start)) return;
  }
}

bool AutopilotPlanner::ReachableFrom(Vec2 start) const {
  // The machine may stand a little off a free cell (on the start piece's edge): look around.
  const float cell = _grid.Cell();
  for (float dz = 0.0f; dz <= 2.0f; dz += cell) {
    for (float dx = -1.0f; dx <= 1.0f; dx += cell) {
      int index = _grid.IndexAt(start.x + dx, start.y + dz);
      if (index >= 0 && std::isfinite(_cost[static_cast<size_t>(index)])) return true;
    }
  }
  return false;
}

bool AutopilotPlanner::Free(int index) const {
  return _grid.Ground(index) && _grid.EdgeDistance(index) >= _tuning.hardEdge &&
         _grid.ObstacleDistance(index) >= _tuning.hardObstacle;
}

float AutopilotPlanner::Penalty(int index) const {
  auto soft = [](float d, float hard, float span) {
    float u = std::clamp(1.0f - (d - hard) / span, 0.0f, 1.0f);
    return u * u;
  };
  return _tuning.obstacleWeight *
             soft(_grid.ObstacleDistance(index), _tuning.hardObstacle, _tuning.softObstacle) +
         _tuning.edgeWeight * soft(_grid.EdgeDistance(index), _tuning.hardEdge, _tuning.softEdge);
}

void AutopilotPlanner::BuildCostField() {
  const int nx = _grid.Nx();
  const int nz = _grid.Nz();
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(nz);
  _cost.assign(total, kInf);
  _next.assign(total, -1);
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  bool anyFinish = false;
  for (size_t i = 0; i < total; ++i) {
    int index = static_cast<int>(i);
    if (_grid.FinishCell(index) && Free(index)) {
      _cost[i] = 0.0f;
      open.emplace(0.0f, index);
      anyFinish = true;
    }
  }
  if (!anyFinish) {
    // No finish to be seen: the far end of the ground is the goal.
    for (int k = nz - 1; k >= 0 && open.empty(); --k) {
      for (int i = 0; i < nx; ++i) {
        int index = k * nx + i;
        if (Free(index)) {
          _cost[static_cast<size_t>(index)] = 0.0f;
          open.emplace(0.0f, index);
        }
      }
    }
  }
  // Forward moves (di, dk): the machine never heads backwards along z.
  static const int kMoves[][2] = {{1, 0},  {-1, 0}, {0, 1},  {1, 1}, {-1, 1}, {2, 1},
                                  {-2, 1}, {1, 2},  {-1, 2}, {3, 1}, {-3, 1}, {2, 3},
                                  {-2, 3}, {1, 3},  {-1, 3}, {3, 2}, {-3, 2}};
  std::vector<float> penalty(total, 0.0f);
  std::vector<uint8_t> free(total, 0);
  for (size_t i = 0; i < total; ++i) {
    free[i] = Free(static_cast<int>(i)) ? 1 : 0;
    if (free[i]) penalty[i] = Penalty(static_cast<int>(i));
  }
  const float cell = _grid.Cell();
  while (!open.empty()) {
    auto [cost, index] = open.top();
    open.pop();
    if (cost > _cost[static_cast<size_t>(index)]) continue;
    const int i = index % nx;
    const int k = index / nx;
    for (const auto& move : kMoves) {
      const int pi = i - move[0];
      const int pk = k - move[1];
      if (pi < 0 || pk < 0 || pi >= nx || pk >= nz) continue;
      const int p = pk * nx + pi;
      if (!free[static_cast<size_t>(p)]) continue;
      const float length =
          cell * std::sqrt(static_cast<float>(move[0] * move[0] + move[1] * move[1]));
      const float next = cost + length * (1.0f + 0.5f * (penalty[static_cast<size_t>(p)] +
                                                         penalty[static_cast<size_t>(index)]));
      if (next < _cost[static_cast<size_t>(p)]) {
        _cost[static_cast<size_t>(p)] = next;
        _next[static_cast<size_t>(p)] = index;
        open.emplace(next, p);
      }
    }
  }
  BuildLookAhead();
}

float AutopilotPlanner::StraightGround(Vec2 position, float heading, float limit) const {
  const Vec2 dir(std::sin(heading * kDeg), std::cos(heading * kDeg));
  const float step = _grid.Cell() * 0.5f;
  for (float s = 0.0f; s < limit; s += step) {
    Vec2 p = position + dir * s;
    int index = _grid.IndexAt(p.x, p.y);
    if (index < 0 || _grid.EdgeDistance(index) < _tuning.hardEdge * 0.5f) return s;
  }
  return limit;
}

void AutopilotPlanner::BuildLookAhead() {
  const size_t total = _cost.size();
  for (size_t k = 0; k < kLookAheads; ++k) {
    std::vector<int>& ahead = _ahead[k];
    ahead.assign(total, -1);
    const float length = kLookAhead[k];
    for (size_t i = 0; i < total; ++i) {
      if (!std::isfinite(_cost[i])) continue;
      int index = static_cast<int>(i);
      Vec2 at = _grid.CenterOf(index);
      float walked = 0.0f;
      while (walked < length) {
        int next = _next[static_cast<size_t>(index)];
        if (next < 0) break;
        Vec2 c = _grid.CenterOf(next);
        walked += glm::length(c - at);
        at = c;
        index = next;
      }
      ahead[i] = index;
    }
  }
}

float AutopilotPlanner::FollowHeading(Vec2 p, int follow, float fallback) const {
  int index = _grid.IndexAt(p.x, p.y);
  if (index < 0 || follow < 1 || follow > static_cast<int>(kLookAheads)) return fallback;
  int target = _ahead[static_cast<size_t>(follow - 1)][static_cast<size_t>(index)];
  if (target < 0) return fallback;
  Vec2 d = _grid.CenterOf(target) - p;
  if (glm::length(d) < 1e-3f) return fallback;
  return std::clamp(std::atan2(d.x, d.y) / kDeg, -90.0f, 90.0f);
}

AutopilotPlanner::Outcome AutopilotPlanner::Evaluate(const MachineState& state, float first,
                                                     float second, int follow,
                                                     const std::vector<Vec2>& diamonds,
                                                     std::vector<Vec2>* path) const {
  Outcome outcome;
  const float dt = _tuning.step;
  const int steps = static_cast<int>(std::ceil(_tuning.horizon / dt));
  // The heading eases towards its target once per frame, as the machine's own steering does.
  const float frame = std::max(1e-4f, state.frameDt);
  const float keep = std::pow(1.0f - game::SteeringModel::HeadingEase(frame), dt / frame);
  Vec2 p = state.position;
  float heading = state.heading;
  float speed = state.speed;
  float delay = state.startDelay;
  double penalty = 0.0;
  uint32_t picked = 0;
  int lastIndex = _grid.IndexAt(p.x, p.y);
  // A machine already closer to an obstacle than the margin (squeezed by a tight gap) may still
  // move away: only coming closer still, or closer than the car's half width, fails.
  const float startGap = lastIndex >= 0 ? _grid.ObstacleDistance(lastIndex) : 1e9f;
  const float obstacleLimit =
      std::min(_tuning.hardObstacle, std::max(kCarHalfWidth, startGap - 0.05f));
  float travelled = 0.0f;
  for (int j = 1; j <= steps; ++j) {
    const float t = static_cast<float>(j) * dt;
    float target = t <= _tuning.switchTime ? first : second;
    if (t > _tuning.switchTime && follow > 0) target = FollowHeading(p, follow, heading);
    const float before = heading;
    heading = target + (heading - target) * keep;
    // Sharp turns throw the cargo out of the trunk: smooth plans are worth a little.
    penalty += static_cast<double>(_tuning.turnWeight) * (heading - before) * (heading - before);
    if (delay > 0.0f) {
      delay -= dt;
    } else if (speed < state.cruise) {
      speed = std::min(state.cruise, game::SteeringModel::SpeedUp(speed, dt));
    }
    const float ds = delay > 0.0f ? 0.0f : speed * dt;
    p += Vec2(std::sin(heading * kDeg), std::cos(heading * kDeg)) * ds;
    travelled += ds;
    if (path) path->push_back(p);
    const int index = _grid.IndexAt(p.x, p.y);
    const bool offGround = index < 0 || _grid.EdgeDistance(index) < _tuning.hardEdge;
    // In a bend the car's body, longer than wide and turning a little late, sweeps wider than
    // the road: the sharper the bend, the more room it needs.
    const float bend = ds > 1e-4f ? std::fabs(heading - before) * kDeg / ds : 0.0f;
    const float sweep = std::min(0.4f, 0.45f * bend);
    const bool tooClose =
        index >= 0 && !state.pastFinish && _grid.ObstacleDistance(index) < obstacleLimit + sweep;
    if (offGround || tooClose) {
      outcome.failed = true;
      // A plan that fails later leaves more time to find a way out.
      outcome.score = 1e7 - 1e4 * j + penalty;
      return outcome;
    }
    if (ds > 0.0f) penalty += static_cast<double>(Penalty(index)) * ds;
    lastIndex = index;
    if (state.pastFinish) {
      if (travelled >= state.toCarFinish) {
        // The car reaches the finish about now; from here the machine runs straight to rest.
        float straight = StraightGround(p, heading, _tuning.runOut);
        outcome.score =
            100.0 * (_tuning.runOut - straight) + 0.2 * std::fabs(first - state.heading) + penalty;
        return outcome;
      }
      continue;
    }
    for (size_t d = 0; d < diamonds.size() && d < 32; ++d) {
      if (glm::length(diamonds[d] - p) < _tuning.diamondReach) picked |= 1u << d;
    }
    if (_grid.FinishCell(index)) {
      // Across the finish: the car follows for a few units, then everything runs straight to
      // rest, so the ground must go on straight ahead.
      float need = _tuning.runOut + std::min(state.carLag, 20.0f);
      float straight = StraightGround(p, heading, need);
      outcome.score = -1e5 + 100.0 * (need - straight) + penalty + t;
      return outcome;
    }
  }
  if (state.pastFinish) {
    float straight = StraightGround(p, heading, _tuning.runOut);
    outcome.score = 100.0 * (_tuning.runOut - straight) + penalty;
    return outcome;
  }
  const float togo = lastIndex >= 0 ? _cost[static_cast<size_t>(lastIndex)] : kInf;
  outcome.score = (std::isfinite(togo) ? togo : 1e5) + penalty;
  int count = 0;
  for (uint32_t bits = picked; bits; bits &= bits - 1) ++count;
  outcome.score -= _tuning.diamondBonus * count;
  return outcome;
}

float AutopilotPlanner::Decide(const MachineState& state, const std::vector<Vec2>& diamonds) {
  if (!HasGrid()) return 0.0f;
  double best = std::numeric_limits<double>::max();
  float bestFirst = _last;
  float bestSecond = _last;
  int bestFollow = 0;
  // Plans of two fixed headings, and plans that turn now and then follow the best way to the
  // finish at each look-ahead distance.
  for (int a = -90; a <= 90; a += 5) {
    const float first = static_cast<float>(a);
    for (int follow = 0; follow <= static_cast<int>(kLookAheads); ++follow) {
      for (int b = -90; b <= 90; b += 30) {
        if (follow > 0 && b != -90) break;
        const float second = static_cast<float>(b);
        Outcome outcome = Evaluate(state, first, second, follow, diamonds, nullptr);
        // A little inertia keeps the finger from twitching between equal plans.
        double score = outcome.score + 0.01 * std::fabs(first - _last);
        if (score < best) {
          best = score;
          bestFirst = first;
          bestSecond = second;
          bestFollow = follow;
        }
      }
    }
  }
  _last = bestFirst;
  _predicted.clear();
  Evaluate(state, bestFirst, bestSecond, bestFollow, diamonds, &_predicted);
  return bestFirst;
}

}  // namespace autopilot
