#pragma once

#include "autopilot/level_scan.h"
#include "autopilot/map_model.h"

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace autopilot {

/// A top-down picture of a level (MapModel): water, ground, the finish, obstacles, diamonds, the
/// path the machine drove (green) and where the level was lost (red), and for a level the
/// generator built its bridges, islands, trees, route and start. North (+z, the way the level
/// runs) is up and +x is to the right. The same picture comes out as a PNG or as an SVG.
class LevelMap {
 public:
  /// The colours of the picture, RGB.
  struct Colour {
    uint8_t r, g, b;
  };
  static constexpr Colour kBackground{30, 36, 48};
  static constexpr Colour kWater{60, 120, 200};
  static constexpr Colour kGround{120, 180, 90};
  static constexpr Colour kFinish{255, 255, 255};
  static constexpr Colour kObstacle{230, 120, 30};
  static constexpr Colour kDiamond{80, 220, 255};
  static constexpr Colour kPath{0, 255, 0};
  static constexpr Colour kLoss{255, 0, 0};
  static constexpr Colour kIsland{95, 150, 75};
  static constexpr Colour kBridge{200, 150, 92};
  static constexpr Colour kTree{40, 105, 60};
  static constexpr Colour kRoute{250, 250, 210};
  static constexpr Colour kStart{242, 182, 48};

  /// Lays out a picture of the scan (and the path) at pixelsPerUnit, smaller for a huge level.
  LevelMap(const LevelScan& scan, const std::vector<engine::Vec2>& path,
           std::optional<engine::Vec2> loss, float pixelsPerUnit = 8.0f);
  /// Lays out a picture of model at pixelsPerUnit, smaller for a huge level.
  explicit LevelMap(MapModel model, float pixelsPerUnit = 8.0f);

  int Width() const { return _width; }
  int Height() const { return _height; }
  float PixelsPerUnit() const { return _ppu; }
  /// World x at the left edge and world z at the top edge of the picture.
  float Left() const { return _left; }
  float Top() const { return _top; }
  /// The pixel (column, row) of a world point.
  std::pair<int, int> PixelOf(engine::Vec2 world) const;
  /// RGB of a pixel.
  Colour At(int column, int row) const;
  /// Writes a PNG; false when the file cannot be written.
  bool WritePng(const std::string& path) const;
  /// The same picture as an SVG document: the same frame, scale and colours, drawn as shapes.
  std::string Svg() const;
  /// One line for the console: where the picture went and how it maps to the world.
  std::string Describe(const std::string& path) const;

 private:
  void Put(int column, int row, Colour colour);
  void FillPolygon(const Footprint& footprint, Colour colour);
  void Disc(engine::Vec2 centre, float radius, Colour colour);
  void Line(engine::Vec2 a, engine::Vec2 b, float halfWidth, Colour colour);

  MapModel _model;
  int _width = 1;
  int _height = 1;
  float _ppu = 8.0f;
  float _left = 0.0f;
  float _top = 0.0f;
  std::vector<uint8_t> _rgb;
};

}  // namespace autopilot
