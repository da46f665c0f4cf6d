#include "autopilot/level_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace autopilot {

using engine::Vec2;

namespace {

constexpr double kFar = 1e12;
// Up to this distance from an obstacle, cells know their exact distance to its shape.
constexpr float kExactReach = 3.0f;

// Squared distance transform of one line (Felzenszwalb and Huttenlocher), in doubles so that
// the far value and the squared indices keep their precision.
void Transform1D(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                 std::vector<double>& z, int n) {
  auto at = [](const auto& list, int i) { return list[static_cast<size_t>(i)]; };
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (int q = 1; q < n; ++q) {
    auto meet = [&](int p) {
      return ((at(f, q) + static_cast<double>(q) * q) - (at(f, p) + static_cast<double>(p) * p)) /
             (2.0 * static_cast<double>(q - p));
    };
    double s = meet(at(v, k));
    while (s <= at(z, k)) {
      --k;
      s = meet(at(v, k));
    }
    ++k;
    v[static_cast<size_t>(k)] = q;
    z[static_cast<size_t>(k)] = s;
    z[static_cast<size_t>(k) + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (at(z, k + 1) < static_cast<double>(q)) ++k;
    int p = at(v, k);
    d[static_cast<size_t>(q)] = static_cast<double>(q - p) * (q - p) + at(f, p);
  }
}

void Fill(const Footprint& footprint, float x0, float z0, float cell, int nx, int nz,
          std::vector<uint8_t>& out) {
  int i0 = std::max(0, static_cast<int>(std::floor((footprint.lo.x - x0) / cell)));
  int i1 = std::min(nx - 1, static_cast<int>(std::floor((footprint.hi.x - x0) / cell)));
  int k0 = std::max(0, static_cast<int>(std::floor((footprint.lo.y - z0) / cell)));
  int k1 = std::min(nz - 1, static_cast<int>(std::floor((footprint.hi.y - z0) / cell)));
  for (int k = k0; k <= k1; ++k) {
    for (int i = i0; i <= i1; ++i) {
      Vec2 c(x0 + (static_cast<float>(i) + 0.5f) * cell,
             z0 + (static_cast<float>(k) + 0.5f) * cell);
      if (footprint.Contains(c)) out[static_cast<size_t>(k) * nx + i] = 1;
    }
  }
}

// Marks every cell whose square meets the footprint: thin obstacles are never missed between
// cell centres.
void FillCovering(const Footprint& footprint, float x0, float z0, float cell, int nx, int nz,
                  std::vector<uint8_t>& out) {
  int i0 = std::max(0, static_cast<int>(std::floor((footprint.lo.x - x0) / cell)));
  int i1 = std::min(nx - 1, static_cast<int>(std::floor((footprint.hi.x - x0) / cell)));
  int k0 = std::max(0, static_cast<int>(std::floor((footprint.lo.y - z0) / cell)));
  int k1 = std::min(nz - 1, static_cast<int>(std::floor((footprint.hi.y - z0) / cell)));
  const float half = cell * 0.5f * 1.4143f;
  for (int k = k0; k <= k1; ++k) {
    for (int i = i0; i <= i1; ++i) {
      Vec2 c(x0 + (static_cast<float>(i) + 0.5f) * cell,
             z0 + (static_cast<float>(k) + 0.5f) * cell);
      if (footprint.Distance(c) <= half) out[static_cast<size_t>(k) * nx + i] = 1;
    }
  }
}

}  // namespace

std::vector<float> DistanceTransform(const std::vector<uint8_t>& blocked, int nx, int nz) {
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(nz);
  std::vector<double> grid(total);
  for (size_t i = 0; i < total; ++i) grid[i] = blocked[i] ? 0.0 : kFar;
  const int n = std::max(nx, nz);
  std::vector<double> f(static_cast<size_t>(n));
  std::vector<double> d(static_cast<size_t>(n));
  std::vector<int> v(static_cast<size_t>(n));
  std::vector<double> z(static_cast<size_t>(n) + 1);
  for (int i = 0; i < nx; ++i) {
    for (int k = 0; k < nz; ++k) f[static_cast<size_t>(k)] = grid[static_cast<size_t>(k) * nx + i];
    Transform1D(f, d, v, z, nz);
    for (int k = 0; k < nz; ++k) grid[static_cast<size_t>(k) * nx + i] = d[static_cast<size_t>(k)];
  }
  for (int k = 0; k < nz; ++k) {
    for (int i = 0; i < nx; ++i) f[static_cast<size_t>(i)] = grid[static_cast<size_t>(k) * nx + i];
    Transform1D(f, d, v, z, nx);
    for (int i = 0; i < nx; ++i) grid[static_cast<size_t>(k) * nx + i] = d[static_cast<size_t>(i)];
  }
  std::vector<float> out(total);
  for (size_t i = 0; i < total; ++i) out[i] = static_cast<float>(std::sqrt(grid[i]));
  return out;
}

LevelGrid LevelGrid::Build(const LevelScan& scan, float machineY, float carLow, float carHigh,
                           float cell, float margin) {
  LevelGrid grid;
  grid._cell = cell;
  std::vector<const Footprint*> ground;
  Vec2 lo(std::numeric_limits<float>::max());
  Vec2 hi(std::numeric_limits<float>::lowest());
  for (const Footprint& f : scan.ground) {
    if (f.minY >= machineY) continue;
    ground.push_back(&f);
    lo = glm::min(lo, f.lo);
    hi = glm::max(hi, f.hi);
  }
  if (ground.empty()) {
    lo = Vec2(-10.0f);
    hi = Vec2(10.0f);
  }
  // A level of 40 long sections is some 2,000 units long; a stray huge collider must not eat
  // the memory. A level cut short here has no finish in its grid and cannot be planned to it.
  hi = glm::min(hi, lo + Vec2(kMaxExtent));
  // And a grid that long is narrow: a level wider than the cells allow loses its far side.
  const long rows = static_cast<long>(std::ceil((hi.y - lo.y + 2.0f * margin) / cell));
  const float widest =
      static_cast<float>(kMaxCells / std::max(1L, rows) - 1) * cell - 2.0f * margin;
  if (hi.x - lo.x > widest) hi.x = lo.x + std::max(widest, cell);
  lo -= Vec2(margin);
  hi += Vec2(margin);
  grid._x0 = lo.x;
  grid._z0 = lo.y;
  grid._nx = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / cell)));
  grid._nz = std::max(1, static_cast<int>(std::ceil((hi.y - lo.y) / cell)));
  const size_t total = static_cast<size_t>(grid._nx) * static_cast<size_t>(grid._nz);
  grid._ground.assign(total, 0);
  grid._obstacle.assign(total, 0);
  grid._finish.assign(total, 0);
  grid._water.assign(total, 0);
  for (const Footprint* f : ground)
    Fill(*f, grid._x0, grid._z0, cell, grid._nx, grid._nz, grid._ground);
  std::vector<const Footprint*> obstacles;
  for (const Footprint& f : scan.obstacles) {
    if (f.minY > carHigh || f.maxY < carLow) continue;
    obstacles.push_back(&f);
    FillCovering(f, grid._x0, grid._z0, cell, grid._nx, grid._nz, grid._obstacle);
  }
  for (const Footprint& f : scan.finish)
    Fill(f, grid._x0, grid._z0, cell, grid._nx, grid._nz, grid._finish);
  for (const Footprint& f : scan.water)
    Fill(f, grid._x0, grid._z0, cell, grid._nx, grid._nz, grid._water);

  std::vector<uint8_t> offGround(total);
  for (size_t i = 0; i < total; ++i) offGround[i] = grid._ground[i] ? 0 : 1;
  // The grid's border counts as off the ground, whatever lies there.
  for (int i = 0; i < grid._nx; ++i) {
    offGround[static_cast<size_t>(i)] = 1;
    offGround[static_cast<size_t>(grid._nz - 1) * grid._nx + i] = 1;
  }
  for (int k = 0; k < grid._nz; ++k) {
    offGround[static_cast<size_t>(k) * grid._nx] = 1;
    offGround[static_cast<size_t>(k) * grid._nx + grid._nx - 1] = 1;
  }
  grid._edge = DistanceTransform(offGround, grid._nx, grid._nz);
  grid._obstacleDistance = DistanceTransform(grid._obstacle, grid._nx, grid._nz);
  std::vector<float> exact(total, kExactReach);
  // From cell counts to units; the edge lies half a cell beyond the nearest off-ground centre.
  for (size_t i = 0; i < total; ++i) {
    grid._edge[i] = grid._ground[i] ? std::max(0.0f, (grid._edge[i] - 0.5f) * cell) : 0.0f;
    grid._obstacleDistance[i] = std::min(grid._obstacleDistance[i], 1e4f) * cell;
  }
  // Near an obstacle the distance is measured to its shape itself, not to the centres of the
  // cells it touches: a gap barely wider than the car then counts as what it is.
  for (const Footprint* f : obstacles) {
    const float reach = kExactReach;
    int i0 = std::max(0, static_cast<int>(std::floor((f->lo.x - reach - grid._x0) / cell)));
    int i1 =
        std::min(grid._nx - 1, static_cast<int>(std::floor((f->hi.x + reach - grid._x0) / cell)));
    int k0 = std::max(0, static_cast<int>(std::floor((f->lo.y - reach - grid._z0) / cell)));
    int k1 =
        std::min(grid._nz - 1, static_cast<int>(std::floor((f->hi.y + reach - grid._z0) / cell)));
    for (int k = k0; k <= k1; ++k) {
      for (int i = i0; i <= i1; ++i) {
        const size_t index = static_cast<size_t>(k) * grid._nx + i;
        const float d = f->Distance(grid.CenterOf(static_cast<int>(index)));
        if (d < reach) {
          float& slot = exact[index];
          slot = std::min(slot, d);
        }
      }
    }
  }
  for (size_t i = 0; i < total; ++i) {
    if (exact[i] < kExactReach) grid._obstacleDistance[i] = exact[i];
  }
  return grid;
}

int LevelGrid::IndexAt(float x, float z) const {
  int i = static_cast<int>(std::floor((x - _x0) / _cell));
  int k = static_cast<int>(std::floor((z - _z0) / _cell));
  if (i < 0 || k < 0 || i >= _nx || k >= _nz) return -1;
  return k * _nx + i;
}

Vec2 LevelGrid::CenterOf(int index) const {
  int i = index % _nx;
  int k = index / _nx;
  return Vec2(_x0 + (static_cast<float>(i) + 0.5f) * _cell,
              _z0 + (static_cast<float>(k) + 0.5f) * _cell);
}

float LevelGrid::EdgeDistanceAt(float x, float z) const {
  int index = IndexAt(x, z);
  return index < 0 ? 0.0f : _edge[static_cast<size_t>(index)];
}

}  // namespace autopilot
