/*
 * Draws a level seen from above into an RGB buffer and can also write it out as SVG text. The
 * constructor does the layout: it gathers the bounds, derives the scale and the frame's left and
 * top edges, then paints the layers in a fixed order. Filling and line drawing go through PixelOf
 * for their pixel range and through Put for the write. Svg works from the stored model instead of
 * the pixels, so its shapes, order and minimum widths have to be kept in step with the constructor
 * by hand.
 */
#include "autopilot/level_map.h"

#include "engine/render/screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace autopilot {

using engine::Vec2;

namespace {
// Target for the longer side in pixels; the scale is lowered to meet it, which bounds the memory
// of the buffer.
constexpr int kMaxSide = 4096;
}

LevelMap::LevelMap(const LevelScan& scan, const std::vector<Vec2>& path, std::optional<Vec2> loss,
                   float pixelsPerUnit)
    : LevelMap(MapModel::FromScan(scan, path, loss), pixelsPerUnit) {}

LevelMap::LevelMap(MapModel model, float pixelsPerUnit) : _model(std::move(model)) {
  // The parameter has been moved from by now, so everything below must read the member.
  const MapModel& m = _model;
  Vec2 lo(std::numeric_limits<float>::max());
  Vec2 hi(std::numeric_limits<float>::lowest());
  auto grow = [&](Vec2 a, Vec2 b) {
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
  };
  // Water takes no part in the bounds: a wide sheet of it is cropped at the frame instead of
  // shrinking the level.
  for (const auto* list : {&m.ground, &m.finish, &m.obstacles, &m.islands, &m.bridges}) {
    for (const Footprint& f : *list) grow(f.lo, f.hi);
  }
  for (const auto* points : {&m.path, &m.diamonds, &m.trees, &m.route}) {
    for (const Vec2& p : *points) grow(p, p);
  }
  if (m.loss) grow(*m.loss, *m.loss);
  if (m.start) grow(*m.start, *m.start);
  // Still inverted means that nothing was added, so an empty model gets a 20 by 20 unit frame
  // around the origin.
  if (lo.x > hi.x) {
    lo = Vec2(-10.0f);
    hi = Vec2(10.0f);
  }
  // The largest marker has a radius of 1 unit, so this border leaves room for one that sits right
  // on the bounds.
  lo -= Vec2(3.0f);
  hi += Vec2(3.0f);
  const float span = std::max(hi.x - lo.x, hi.y - lo.y);
  // A span of 1024 units would need 8192 pixels at 8 per unit, so the scale drops to 4.
  _ppu = std::min(pixelsPerUnit, static_cast<float>(kMaxSide) / span);
  _left = lo.x;
  _top = hi.y;
  _width = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) * _ppu)));
  _height = std::max(1, static_cast<int>(std::ceil((hi.y - lo.y) * _ppu)));
  _rgb.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 3, 0);
  for (int row = 0; row < _height; ++row) {
    for (int column = 0; column < _width; ++column) Put(column, row, kBackground);
  }
  // Later layers overwrite earlier ones, so this order decides what stays visible; the loss marker
  // comes last and lies on top.
  for (const Footprint& f : m.water) FillPolygon(f, kWater);
  for (const Footprint& f : m.islands) FillPolygon(f, kIsland);
  for (const Footprint& f : m.ground) FillPolygon(f, kGround);
  for (const Footprint& f : m.bridges) FillPolygon(f, kBridge);
  for (const Footprint& f : m.finish) FillPolygon(f, kFinish);
  for (const Footprint& f : m.obstacles) FillPolygon(f, kObstacle);
  for (const Vec2& t : m.trees) Disc(t, 0.8f, kTree);
  // The route first: the diamonds on it stay in sight.
  for (size_t i = 1; i < m.route.size(); ++i) Line(m.route[i - 1], m.route[i], 0.1f, kRoute);
  for (const Vec2& d : m.diamonds) Disc(d, 0.5f, kDiamond);
  for (size_t i = 1; i < m.path.size(); ++i) Line(m.path[i - 1], m.path[i], 0.2f, kPath);
  // The loop above needs two points to draw a segment; a path of one point would otherwise leave
  // no mark.
  if (m.path.size() == 1) Disc(m.path[0], 0.2f, kPath);
  if (m.start) Disc(*m.start, 0.8f, kStart);
  if (m.loss) Disc(*m.loss, 1.0f, kLoss);
}

// Rows count down from the top while z grows upwards, hence the subtraction from _top. With left
// -13, top 13 and 8 pixels per unit, the point (-10, 10) lands on (24, 24). The result is not
// clamped, and floor keeps points left of or above the frame negative instead of rounding them to
// pixel 0.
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

// The lower world corner gives the left column but the bottom row, because z is flipped; that is
// why lo yields r1 and hi yields r0. Each pixel in the clamped box is then tested at its centre.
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

// With both ends equal the segment has no length, and Line colours all pixels within radius of
// that point.
void LevelMap::Disc(Vec2 centre, float radius, Colour colour) {
  Line(centre, centre, radius, colour);
}

void LevelMap::Line(Vec2 a, Vec2 b, float halfWidth, Colour colour) {
  // At least 0.75 pixel to each side: a pixel centre is at most about 0.71 pixel from any point,
  // so thin lines stay unbroken at small scales.
  const float r = std::max(halfWidth, 0.75f / _ppu);
  auto [c0, r1] = PixelOf(glm::min(a, b) - Vec2(r));
  auto [c1, r0] = PixelOf(glm::max(a, b) + Vec2(r));
  const Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  for (int row = std::max(r0, 0); row <= std::min(r1, _height - 1); ++row) {
    for (int column = std::max(c0, 0); column <= std::min(c1, _width - 1); ++column) {
      Vec2 p(_left + (static_cast<float>(column) + 0.5f) / _ppu,
             _top - (static_cast<float>(row) + 0.5f) / _ppu);
      // Position of the closest point along the segment, clamped so that the ends come out round.
      // From (0, 0) to (10, 0), the point (12, 1) gives 1.2, clamped to 1, and is measured to (10,
      // 0). A zero length would divide by zero.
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
      // In a picture 100 rows high, row 0 goes to row 99 of the image.
      size_t to = (static_cast<size_t>(_height - 1 - row) * _width + column) * 4;
      image.rgba[to] = _rgb[from];
      image.rgba[to + 1] = _rgb[from + 1];
      image.rgba[to + 2] = _rgb[from + 2];
      image.rgba[to + 3] = 255;
    }
  }
  return static_cast<bool>(image.WritePng(path));
}

std::string LevelMap::Svg() const {
  auto num = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return std::string(text);
  };
  auto colour = [](Colour c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return std::string(text);
  };
  auto point = [&](Vec2 world) {
    return num((world.x - _left) * _ppu) + "," + num((_top - world.y) * _ppu);
  };
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(_width) +
                    "\" height=\"" + std::to_string(_height) + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + colour(kBackground) + "\"/>\n";
  auto polygons = [&](const std::vector<Footprint>& list, Colour c) {
    for (const Footprint& f : list) {
      svg += "<polygon fill=\"" + colour(c) + "\" points=\"";
      for (const Vec2& corner : f.corners) svg += point(corner) + " ";
      svg += "\"/>\n";
    }
  };
  auto disc = [&](Vec2 centre, float radius, Colour c) {
    // Splits the joined "x,y" text again, so circles use the same mapping and rounding as
    // polygons.
    const std::string at = point(centre);
    const size_t comma = at.find(',');
    svg += "<circle cx=\"" + at.substr(0, comma) + "\" cy=\"" + at.substr(comma + 1) + "\" r=\"" +
           num(std::max(radius * _ppu, 0.75f)) + "\" fill=\"" + colour(c) + "\"/>\n";
  };
  auto line = [&](const std::vector<Vec2>& points, float halfWidth, Colour c, bool dashed) {
    if (points.size() < 2) return;
    // A stroke width is the full width, so the half width is doubled and the 0.75 pixel minimum of
    // Line becomes 1.5.
    svg += "<polyline fill=\"none\" stroke=\"" + colour(c) + "\" stroke-width=\"" +
           num(std::max(2.0f * halfWidth * _ppu, 1.5f)) + "\" stroke-linecap=\"round\"" +
           (dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"";
    for (const Vec2& p : points) svg += point(p) + " ";
    svg += "\"/>\n";
  };
  const MapModel& m = _model;
  polygons(m.water, kWater);
  polygons(m.islands, kIsland);
  polygons(m.ground, kGround);
  polygons(m.bridges, kBridge);
  polygons(m.finish, kFinish);
  polygons(m.obstacles, kObstacle);
  for (const Vec2& t : m.trees) disc(t, 0.8f, kTree);
  line(m.route, 0.1f, kRoute, true);
  for (const Vec2& d : m.diamonds) disc(d, 0.5f, kDiamond);
  line(m.path, 0.2f, kPath, false);
  if (m.path.size() == 1) disc(m.path[0], 0.2f, kPath);
  if (m.start) disc(*m.start, 0.8f, kStart);
  if (m.loss) disc(*m.loss, 1.0f, kLoss);
  svg += "</svg>\n";
  return svg;
}

std::string LevelMap::Describe(const std::string& path) const {
  char line[512];
  // The buffer bounds the text: a very long path is cut off along with the figures after it.
  std::snprintf(line, sizeof line,
                "Map written to %s: %dx%d pixels, %.3f pixels per unit, left edge x %.3f, top "
                "edge z %.3f.",
                path.c_str(), _width, _height, _ppu, _left, _top);
  return line;
}

}  // namespace autopilot
