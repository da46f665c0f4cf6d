/*
 * Draws a built level as an SVG picture seen from above. LevelMapSvg goes over the scene's objects
 * once to find the area to show, then again in layers, relying on SVG painting later shapes over
 * earlier ones: water, islands, ground, objects, route and start mark. Frame turns level units
 * into pixels for all of them.
 */
#include "level_map.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace levelgen {
namespace {

constexpr double kScale = 4.0;  // pixels a unit

// The level runs from left to right; the driver's left (-x) is at the top.
struct Frame {
  double minX, maxX, minZ, maxZ;
  // Swaps the axes: z gives the pixel column and x the row, both counted from the frame's minimum.
  double Left(double z) const { return (z - minZ) * kScale; }
  double Top(double x) const { return (x - minX) * kScale; }
};

// One decimal is enough for pixels; snprintf cuts longer text at the buffer's end.
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

// Expects a scene with an "objects" list, as BuildLevel makes.
std::string LevelMapSvg(const BuiltLevel& level) {
  const auto& objects = level.scene["objects"];
  Frame f{-20.0, 20.0, -16.0, 0.0};
  for (const auto& o : objects) {
    // Objects such as the camera and the car rig carry no position and must be skipped before it
    // is read.
    if (!o.contains("position")) continue;
    const double x = o["position"][0].get<double>();
    const double z = o["position"][2].get<double>();
    if (o.value("name", "") == "Water") continue;
    // Only centres are measured, so 8 across and 20 along are added as room for the shapes
    // themselves.
    f.minX = std::min(f.minX, x - 8.0);
    f.maxX = std::max(f.maxX, x + 8.0);
    f.maxZ = std::max(f.maxZ, z + 20.0);
  }
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(f.Left(f.maxZ))
      << "\" height=\"" << Num(f.Top(f.maxX)) << "\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#4fb3d9\"/>\n";
  // A rectangle of width w across and l along the level, turned by the object's heading.
  auto rect = [&](const nlohmann::ordered_json& o, double w, double l, const char* fill) {
    const double x = o["position"][0].get<double>();
    const double z = o["position"][2].get<double>();
    const double heading = o.contains("rotation") ? o["rotation"][1].get<double>() : 0.0;
    // SVG wants the corner, so half the size is taken off the centre: z = 10 with minZ -16 gives
    // 104, and a length of 12 starts at 80. The heading needs no sign change, as +x points down
    // here and SVG turns clockwise.
    svg << "<rect x=\"" << Num(f.Left(z) - l * kScale * 0.5) << "\" y=\""
        << Num(f.Top(x) - w * kScale * 0.5) << "\" width=\"" << Num(l * kScale) << "\" height=\""
        << Num(w * kScale) << "\" fill=\"" << fill << "\" transform=\"rotate(" << Num(heading)
        << " " << Num(f.Left(z)) << " " << Num(f.Top(x)) << ")\"/>\n";
  };
  auto circle = [&](const nlohmann::ordered_json& o, double r, const char* fill) {
    svg << "<circle cx=\"" << Num(f.Left(o["position"][2].get<double>())) << "\" cy=\""
        << Num(f.Top(o["position"][0].get<double>())) << "\" r=\"" << Num(r * kScale)
        << "\" fill=\"" << fill << "\"/>\n";
  };
  for (const auto& o : objects) {
    // Islands have no template, so the name's start identifies them; their size is in the mesh.
    if (o.value("name", "").rfind("Island", 0) == 0) {
      const auto& size = o["components"][0]["mesh"]["size"];
      rect(o, size[0].get<double>(), size[2].get<double>(), "#7cc35a");
    }
  }
  for (const auto& o : objects) {
    if (o.value("template", "") != "Ground") continue;
    const bool bridge = o.value("name", "").rfind("Bridge", 0) == 0;
    rect(o, o["scale"][0].get<double>(), o["scale"][2].get<double>(),
         bridge ? "#c8955c" : "#8fd16a");
  }
  for (const auto& o : objects) {
    const std::string kind = o.value("template", "");
    if (kind == "TreePine" || kind == "TreeRound") circle(o, 0.8, "#3f9e5a");
    if (kind == "Obstacle") rect(o, 3.0, 0.6, "#e63946");
    // 5.4 is twice the 2.7 that the gate section reckons with, so the barrier reaches the road's
    // edge here too.
    if (kind == "ObstacleWide") rect(o, 5.4, 0.6, "#e63946");
    if (kind == "ObstacleCone") circle(o, 0.4, "#ff7a1a");
    if (kind == "Diamond") circle(o, 0.5, "#5fd8ff");
    if (kind == "FinishLine") rect(o, 6.0, 1.0, "#2b2d42");
  }
  svg << "<polyline fill=\"none\" stroke=\"#4a4e57\" stroke-width=\"" << Num(kScale * 0.5)
      << "\" stroke-dasharray=\"6 4\" points=\"";
  for (const GroundPoint& p : level.route) svg << Num(f.Left(p.z)) << "," << Num(f.Top(p.x)) << " ";
  svg << "\"/>\n";
  // A square of 6.4 pixels centred on the origin, where the machine starts.
  svg << "<rect x=\"" << Num(f.Left(0.0) - 3.2) << "\" y=\"" << Num(f.Top(0.0) - 3.2)
      << "\" width=\"6.4\" height=\"6.4\" fill=\"#f2b630\"/>\n";
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace levelgen
