#pragma once

#include "autopilot/level_scan.h"

#include <cstdint>
#include <vector>

namespace autopilot {

/// The level from above on a square grid: which cells have ground under them, which are covered
/// by an obstacle or the finish, and each cell's distance to the nearest edge of the ground and to
/// the nearest obstacle. Cell (i, k) has its centre at x = x0 + (i + 0.5) * cell, z = z0 + (k +
/// 0.5) * cell.
class LevelGrid {
 public:
  /// The largest extent of a grid along x and along z, in units, and the most cells it has (some
  /// 40 bytes each with the planner's fields).
  static constexpr float kMaxExtent = 2400.0f;
  static constexpr long kMaxCells = 8'000'000;
  /// Rasterises scan. Only footprints that reach below the height machineY count as ground (a
  /// ray down from the machine meets them); only obstacles whose height range meets carLow ..
  /// carHigh count as obstacles. margin widens the grid around the ground.
  static LevelGrid Build(const LevelScan& scan, float machineY, float carLow, float carHigh,
                         float cell = 0.2f, float margin = 4.0f);

  int Nx() const { return _nx; }
  int Nz() const { return _nz; }
  float Cell() const { return _cell; }
  float X0() const { return _x0; }
  float Z0() const { return _z0; }
  /// Index of a cell, or -1 outside the grid.
  int IndexAt(float x, float z) const;
  /// Centre of the cell with the given index.
  engine::Vec2 CenterOf(int index) const;

  bool Ground(int index) const { return _ground[static_cast<size_t>(index)] != 0; }
  bool Obstacle(int index) const { return _obstacle[static_cast<size_t>(index)] != 0; }
  bool FinishCell(int index) const { return _finish[static_cast<size_t>(index)] != 0; }
  bool Water(int index) const { return _water[static_cast<size_t>(index)] != 0; }
  /// Distance from the cell's centre to the nearest cell without ground (outside the grid
  /// counts as none).
  float EdgeDistance(int index) const { return _edge[static_cast<size_t>(index)]; }
  /// Distance from the cell's centre to the nearest obstacle cell.
  float ObstacleDistance(int index) const { return _obstacleDistance[static_cast<size_t>(index)]; }
  /// Edge distance at a point, 0 off the ground or off the grid.
  float EdgeDistanceAt(float x, float z) const;

 private:
  int _nx = 0;
  int _nz = 0;
  float _cell = 0.2f;
  float _x0 = 0.0f;
  float _z0 = 0.0f;
  std::vector<uint8_t> _ground;
  std::vector<uint8_t> _obstacle;
  std::vector<uint8_t> _finish;
  std::vector<uint8_t> _water;
  std::vector<float> _edge;
  std::vector<float> _obstacleDistance;
};

/// Euclidean distance transform: for every cell of an nx by nz grid, the distance in cells to
/// the nearest cell where blocked is set (a large value when there is none).
std::vector<float> DistanceTransform(const std::vector<uint8_t>& blocked, int nx, int nz);

}  // namespace autopilot
