#include "autopilot/level_map.h"

#include "engine/render/screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace autopilot {

using engine::Vec2;

namespace {
constexpr int kMaxSide = 4096;
}

LevelMap::LevelMap(const LevelScan& scan, const std::vector<Vec2>& path, std::optional<Vec2> loss,
                   float pixelsPerUnit) {
  Vec2 lo(std::numeric_limits<float>::max());
  Vec2 hi(std::numeric_limits<float>::lowest());
  auto grow = [&](Vec2 a, Vec2 b) {
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
  };
  for (const auto* list : {&scan.ground, &scan.finish, &scan.obstacles}) {
    for (const Footprint& f : *list) grow(f.lo, f.hi);
  }
  for (const Vec2& p : path) grow(p, p);
  for (const Vec2& d : scan.diamonds) grow(d, d);
  if (loss) grow(*loss, *loss);
  if (lo.x > hi.x) {
    lo = Vec2(-10.0f);
    hi = Vec2(10.0f);
  }
  lo -= Vec2(3.0f);
  hi += Vec2(3.0f);
  const float span = std::max(hi.x - lo.x, hi.y - lo.y);
  _ppu = std::min(pixelsPerUnit, static_cast<float>(kMaxSide) / span);
  _left = lo.x;
  _top = hi.y;
  _width = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) * _ppu)));
  _height = std::max(1, static_cast<int>(std::ceil((hi.y - lo.y) * _ppu)));
  _rgb.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 3, 0);
  for (int row = 0; row < _height; ++row) {
    for (int column = 0; column < _width; ++column) Put(column, row, kBackground);
  }
  for (const Footprint& f : scan.water) FillPolygon(f, kWater);
  for (const Footprint& f : scan.ground) FillPolygon(f, kGround);
  for (const Footprint& f : scan.finish) FillPolygon(f, kFinish);
  for (const Footprint& f : scan.obstacles) FillPolygon(f, kObstacle);
  for (const Vec2& d : scan.diamonds) Disc(d, 0.5f, kDiamond);
  for (size_t i = 1; i < path.size(); ++i) Line(path[i - 1], path[i], 0.2f, kPath);
  if (path.size() == 1) Disc(path[0], 0.2f, kPath);
  if (loss) Disc(*loss, 1.0f, kLoss);
}

std::pair<int, int> LevelMap::PixelOf(Vec2 world) const {
  return {static_cast<int>(std::floor((world.x - _left) * _ppu)),
          static_cast<int>(std::floor((_top - world.y) * _ppu))};
}

LevelMap::Colour LevelMap::At(int column, int row) const {
  if (column < 0 || row < 0 || column >= _width || row >= _height) return kBackground;
  size_t i = (static_cast<size_t>(row) * _width + column) * 3;
  return Colour{_rgb[i], _rgb[i + 1], _rgb[i + 2]};
}

void LevelMap::Put(int column, int row, Colour colour) {
  if (column < 0 || row < 0 || column >= _width || row >= _height) return;
  size_t i = (static_cast<size_t>(row) * _width + column) * 3;
  _rgb[i] = colour.r;
  _rgb[i + 1] = colour.g;
  _rgb[i + 2] = colour.b;
}

void LevelMap::FillPolygon(const Footprint& footprint, Colour colour) {
  auto [c0, r1] = PixelOf(footprint.lo);
  auto [c1, r0] = PixelOf(footprint.hi);
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, _width - 1);
  r1 = std::min(r1, _height - 1);
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      Vec2 world(_left + (static_cast<float>(column) + 0.5f) / _ppu,
                 _top - (static_cast<float>(row) + 0.5f) / _ppu);
      if (footprint.Contains(world)) Put(column, row, colour);
    }
  }
}

void LevelMap::Disc(Vec2 centre, float radius, Colour colour) {
  Line(centre, centre, radius, colour);
}

void LevelMap::Line(Vec2 a, Vec2 b, float halfWidth, Colour colour) {
  const float r = std::max(halfWidth, 0.75f / _ppu);
  auto [c0, r1] = PixelOf(glm::min(a, b) - Vec2(r));
  auto [c1, r0] = PixelOf(glm::max(a, b) + Vec2(r));
  const Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  for (int row = std::max(r0, 0); row <= std::min(r1, _height - 1); ++row) {
    for (int column = std::max(c0, 0); column <= std::min(c1, _width - 1); ++column) {
      Vec2 p(_left + (static_cast<float>(column) + 0.5f) / _ppu,
             _top - (static_cast<float>(row) + 0.5f) / _ppu);
      float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      if (glm::length(p - (a + ab * t)) <= r) Put(column, row, colour);
    }
  }
}

bool LevelMap::WritePng(const std::string& path) const {
  // The screenshot writer takes RGBA rows from the bottom up.
  engine::render::Screenshot image;
  image.width = _width;
  image.height = _height;
  image.rgba.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
  for (int row = 0; row < _height; ++row) {
    for (int column = 0; column < _width; ++column) {
      size_t from = (static_cast<size_t>(row) * _width + column) * 3;
      size_t to = (static_cast<size_t>(_height - 1 - row) * _width + column) * 4;
      image.rgba[to] = _rgb[from];
      image.rgba[to + 1] = _rgb[from + 1];
      image.rgba[to + 2] = _rgb[from + 2];
      image.rgba[to + 3] = 255;
    }
  }
  return static_cast<bool>(image.WritePng(path));
}

std::string LevelMap::Describe(const std::string& path) const {
  char line[512];
  std::snprintf(line, sizeof line,
                "Map written to %s: %dx%d pixels, %.3f pixels per unit, left edge x %.3f, top "
                "edge z %.3f.",
                path.c_str(), _width, _height, _ppu, _left, _top);
  return line;
}

}  // namespace autopilot
