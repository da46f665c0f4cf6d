/*
 * Turns a JSON level description into scene objects and a driving route. BuildLevel checks the
 * name and hands over to a Builder, whose Build walks the sections in order. Each section starts
 * where the last one ended, at _x and _z, and adds ground, obstacles, diamonds, trees and route
 * points to the member lists. Objects then joins those lists with the fixed objects, so it runs
 * after the last section, once the level's length and the finish position are known. Tree choices
 * come from one generator seeded by the name, so the order of its draws shapes the result.
 */
#include "level_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace levelgen {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr double kPi = 3.14159265358979323846;
// The machine starts at the origin; the start piece of road reaches 10 units behind it.
constexpr double kStartZ = -14.0;
// A tree island never comes closer than this to a road's edge: near enough to be seen beside the
// road, far enough not to be taken for it.
constexpr double kIslandGap = 3.0;

/// Rounds to hundredths, so the written files stay short and stable.
double R(double v) {
  double r = std::round(v * 100.0) / 100.0;
  return r == 0.0 ? 0.0 : r;  // no "-0"
}

Ordered Vec(double x, double y, double z) { return Ordered::array({R(x), R(y), R(z)}); }

/// A small generator of its own (splitmix64), so the same name gives the same trees everywhere.
class Random {
 public:
  explicit Random(const std::string& seedText) {
    uint64_t h = 1469598103934665603ull;
    // Folds the name into the state byte by byte. The unsigned char matters: a signed one would
    // sign-extend bytes above 127 and give another seed on platforms where char is signed.
    for (unsigned char c : seedText) h = (h ^ c) * 1099511628211ull;
    _state = h;
  }
  // Advances the state by a fixed step and mixes a copy of it. The shift by 11 keeps 53 bits, as
  // many as a double holds exactly, so the result is at least 0 and stays below 1.
  double Next() {
    uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t _state;
};

class Builder {
 public:
  // Keeps a reference to the description, which must outlive the Builder. A missing name throws
  // here, so BuildLevel checks it first.
  explicit Builder(const Json& d) : _d(d), _random(d.at("name").get<std::string>()) {
    _name = d.at("name").get<std::string>();
    _width = d.value("width", 8.0);
    _speed = d.value("speed", 5.0);
  }

  // Meant for one call per Builder: the lists keep growing and _finished stays set, so a second
  // call would fail at its first section.
  BuiltLevel Build() {
    // The contains test has to come first, because operator[] on a const object must not be given
    // a missing key.
    if (!_d.contains("sections") || !_d["sections"].is_array() || _d["sections"].empty()) {
      throw std::runtime_error("no 'sections' list");
    }
    _where = "level";
    KnownKeys(_d,
              {"name", "idea", "speed", "width", "cages", "cageHeight", "tutorial", "sections"});
    // Written as "not above" so that NaN fails as well.
    if (!(_speed > 0.0)) Fail("'speed' must be above 0");
    if (!(_width > 0.0)) Fail("'width' must be above 0");
    const int cages = _d.value("cages", 0);
    if (cages < 0 || cages > 30) Fail("'cages' must be 0 to 30");
    // The route begins where the machine stands, not at kStartZ where the ground begins. This
    // point also gives the first section a previous point to measure its diamonds from.
    _route.push_back({0.0, 0.0});
    int index = 0;
    for (const Json& section : _d["sections"]) {
      // Error messages count sections from 0.
      _where = "section " + std::to_string(index++);
      Section(section);
    }
    // Only a finish sets _finished, and Section refuses anything after it, so passing this test
    // means exactly one finish, in last place.
    if (!_finished) throw std::runtime_error("the last section must be a 'finish'");
    BuiltLevel level;
    level.name = _name;
    level.route = _route;
    level.scene = Ordered::object();
    level.scene["objects"] = Objects();
    return level;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(_where + ": " + what);
  }

  // Reads an optional number: a missing key gives the fallback, while zero and negative values
  // fail. A value of another type throws from the JSON library and is reworded in BuildLevel.
  double Positive(const Json& s, const char* key, double fallback) const {
    double v = s.value(key, fallback);
    if (!(v > 0.0)) Fail(std::string("'") + key + "' must be above 0");
    return v;
  }

  /// A misspelt key would otherwise be dropped without a word.
  void KnownKeys(const Json& object, std::initializer_list<const char*> keys) const {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* k : keys) known |= key == k;
      if (!known) Fail("unknown key '" + key + "'");
    }
  }

  // Builds one section from the current _x and _z. The kind's branch lays ground and route, then
  // the shared tail adds diamonds, cones and trees and moves _z to the section's end.
  void Section(const Json& s) {
    if (!s.is_object()) Fail("expected an object");
    if (_finished) Fail("nothing may follow the finish");
    static const char* kinds[] = {"straight", "bridge", "shift", "slalom",
                                  "gate",     "detour", "finish"};
    std::string kind;
    // Looks through all kinds instead of stopping at the first, so that a section with both
    // "straight" and "gate" is refused. Keys match whole, so "gates" does not count as "gate".
    for (const char* k : kinds) {
      if (s.contains(k)) {
        if (!kind.empty()) Fail("one kind per section, found '" + kind + "' and '" + k + "'");
        kind = k;
      }
    }
    if (kind.empty()) {
      Fail("no section kind (straight, bridge, shift, slalom, gate, detour, finish)");
    }
    // One list serves every kind, so a new key for any kind must be added here too.
    KnownKeys(s, {"straight", "bridge", "shift", "slalom", "gate", "detour", "finish", "width",
                  "dx", "diamonds", "gates", "kind", "first", "side", "cones", "trees"});
    if (!s[kind].is_number()) Fail("'" + kind + "' is the section's length, a number");
    const double length = s[kind].get<double>();
    if (!(length >= 4.0)) Fail("'" + kind + "' length must be 4 or more");
    const double z0 = _z;
    // Index of the first route point this section will add; the diamonds below use it to find the
    // section's own stretch of route.
    const size_t routeBefore = _route.size();

    if (kind == "straight" || kind == "bridge") {
      const double w = Positive(s, "width", kind == "bridge" ? 3.5 : _width);
      Ground(_x, z0, _x, z0 + length, w, kind == "bridge");
      _route.push_back({_x, z0 + length});
    } else if (kind == "shift") {
      const double w = Positive(s, "width", _width);
      const double dx = s.value("dx", 0.0);
      constexpr int kSteps = 12;
      GroundPoint prev{_x, z0};
      for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        // Half a cosine wave eases the road sideways: no offset at t = 0, half of dx at t = 0.5,
        // all of it at t = 1. The slope is zero at both ends, so the bend meets straight
        // neighbours without a kink. With dx 6 and length 24, step 6 lies 3 across and 12 along.
        GroundPoint p{_x + dx * (1.0 - std::cos(kPi * t)) * 0.5, z0 + length * t};
        Ground(prev.x, prev.z, p.x, p.z, w, false);
        _route.push_back(p);
        prev = p;
      }
      // Moved only after the loop, since every step measures from the entry's _x. The next section
      // then starts at the shifted centre.
      _x += dx;
    } else if (kind == "slalom") {
      const double w = Positive(s, "width", std::max(_width, 10.0));
      const int gates = s.value("gates", 3);
      if (gates < 1) Fail("'gates' must be 1 or more");
      const std::string obstacle = s.value("kind", "Obstacle");
      if (obstacle != "Obstacle" && obstacle != "ObstacleCone") {
        Fail("'kind' is Obstacle or ObstacleCone");
      }
      // How far from the centre the route passes an obstacle: 2.2 on a road 10 wide, but 1.4 on
      // one 6 wide, where the edge is nearer.
      const double pass = std::min(2.2, w * 0.5 - 1.6);
      int side = s.value("first", -1) < 0 ? -1 : 1;
      Ground(_x, z0, _x, z0 + length, w, false);
      for (int i = 0; i < gates; ++i) {
        // Puts each obstacle in the middle of an equal share of the length: 3 gates over 30 units
        // stand at 5, 15 and 25.
        const double zg = z0 + length * (i + 0.5) / gates;
        if (obstacle == "Obstacle") {
          Obstacle("Obstacle", _x + side * 2.0, zg, 0.0);
        } else {
          for (double off : {0.7, 1.9, 3.1}) Obstacle("ObstacleCone", _x + side * off, zg, 0.0);
        }
        // The route takes the side opposite the obstacle and holds it from 3 units before to 1.5
        // after, then crosses over for the next one.
        _route.push_back({_x - side * pass, zg - 3.0});
        _route.push_back({_x - side * pass, zg + 1.5});
        side = -side;
      }
      _route.push_back({_x, z0 + length});
    } else if (kind == "gate") {
      const double w = Positive(s, "width", std::max(_width, 10.0));
      const int side = s.value("side", 1) < 0 ? -1 : 1;
      const double zg = z0 + length * 0.6;
      // Sets the barrier's outer end on the road's edge, 2.7 being half its length. On a road 10
      // wide with side 1 its centre is at 2.3, its inner end at -0.4 and the far edge at -5, so
      // the lane's middle is -2.7.
      const double barrier = _x + side * (w * 0.5 - 2.7);
      Ground(_x, z0, _x, z0 + length, w, false);
      Obstacle("ObstacleWide", barrier, zg, 0.0);
      // The free lane runs from the barrier's inner end to the far edge; drive along its middle.
      const double inner = barrier - side * 2.7;
      const double far = _x - side * w * 0.5;
      const double lane = (inner + far) * 0.5;
      _route.push_back({lane, zg - 5.0});
      _route.push_back({lane, zg + 2.0});
      _route.push_back({_x, z0 + length});
    } else if (kind == "detour") {
      const double w = Positive(s, "width", std::max(_width, 12.0));
      const double dx = s.value("dx", 4.0);
      // Keeps the side route at least 1.5 from the road's edge: a width of 12 allows dx up to 4.5
      // either way.
      if (std::fabs(dx) > w * 0.5 - 1.5)
        Fail("'dx' leaves the ground; keep it within width/2 - 1.5");
      Ground(_x, z0, _x, z0 + length, w, false);
      _route.push_back({_x, z0 + length * 0.15});
      _route.push_back({_x + dx, z0 + length * 0.35});
      _route.push_back({_x + dx, z0 + length * 0.7});
      _route.push_back({_x, z0 + length * 0.9});
      _route.push_back({_x, z0 + length});
      const int n = s.value("diamonds", 0);
      for (int i = 0; i < n; ++i) {
        // A single diamond goes in the middle, which also avoids dividing by zero. The range of
        // 0.38 to 0.67 of the length lies inside the stretch from 0.35 to 0.7, where the route
        // runs at full dx.
        const double t = n == 1 ? 0.5 : static_cast<double>(i) / (n - 1);
        Diamond(_x + dx, z0 + length * (0.38 + 0.29 * t));
      }
    } else {  // finish
      const double w = Positive(s, "width", _width);
      // The line stands 8 units in, so 30 leaves at least 22 units of road behind it.
      if (length < 30.0) Fail("'finish' needs 30 or more: the machine slows down past the line");
      Ground(_x, z0, _x, z0 + length, w, false);
      _finishX = _x;
      _finishZ = z0 + 8.0;
      _route.push_back({_x, z0 + length - 4.0});
      _finished = true;
    }

    if (kind != "detour" && s.contains("diamonds")) {
      const int n = s["diamonds"].get<int>();
      // Starts one point early, at the end of the previous section's route, so that even a
      // straight, which adds a single point, gives a line to measure along.
      std::vector<GroundPoint> part(_route.begin() + static_cast<long>(routeBefore) - 1,
                                    _route.end());
      for (int i = 0; i < n; ++i) {
        // Spreads the diamonds from 20% to 80% of that line: four of them sit at 0.2, 0.4, 0.6 and
        // 0.8, and one alone at 0.5.
        const double t = 0.2 + 0.6 * (n == 1 ? 0.5 : static_cast<double>(i) / (n - 1));
        GroundPoint p = Along(part, t);
        Diamond(p.x, p.z);
      }
    }
    // Each cone is a pair: across from _x, then along from the section's start. After a shift, _x
    // is already the exit's centre.
    if (s.contains("cones")) {
      for (const Json& c : s["cones"])
        Obstacle("ObstacleCone", _x + c.at(0).get<double>(), z0 + c.at(1).get<double>(), 0.0);
    }
    // Has to follow the ground, because Trees reads the span that the Ground calls gathered.
    Trees(z0, z0 + length, s);
    _z = z0 + length;
  }

  /// The point at fraction t of the polyline's length.
  static GroundPoint Along(const std::vector<GroundPoint>& line, double t) {
    double total = 0.0;
    for (size_t i = 1; i < line.size(); ++i)
      total += std::hypot(line[i].x - line[i - 1].x, line[i].z - line[i - 1].z);
    double want = total * t;
    for (size_t i = 1; i < line.size(); ++i) {
      double seg = std::hypot(line[i].x - line[i - 1].x, line[i].z - line[i - 1].z);
      if (want <= seg && seg > 0.0) {
        double f = want / seg;
        return {line[i - 1].x + (line[i].x - line[i - 1].x) * f,
                line[i - 1].z + (line[i].z - line[i - 1].z) * f};
      }
      want -= seg;
    }
    return line.back();
  }

  // Lays one piece between two centre points as a scaled template placed at their midpoint.
  void Ground(double x0, double z0, double x1, double z1, double w, bool bridge) {
    const double dx = x1 - x0;
    const double dz = z1 - z0;
    const double len = std::hypot(dx, dz);
    // Degrees away from straight ahead, positive towards +x; hence dx comes first in atan2. Equal
    // dx and dz give 45.
    const double heading = std::atan2(dx, dz) * 180.0 / kPi;
    // Pieces of a bend overlap a little, so that no gap opens on the outside of a joint; more
    // would show as teeth along the bend's edge.
    const double extra = std::fabs(heading) > 0.01 ? w * 0.2 : 0.0;
    Ordered o = Ordered::object();
    o["template"] = "Ground";
    // The number counts ground and bridges together. LevelMapSvg tells a bridge by this name,
    // since the template is the same for both.
    o["name"] = (bridge ? "Bridge" : "Ground") + std::to_string(_grounds.size());
    o["position"] = Vec((x0 + x1) * 0.5, 0.0, (z0 + z1) * 0.5);
    if (std::fabs(heading) > 0.01) o["rotation"] = Vec(0.0, heading, 0.0);
    o["scale"] = Vec(w, 1.0, len + extra);
    if (bridge) {
      o["overrides"] = {
          {"Top",
           {{"components",
             Ordered::array({{{"type", "MeshRenderer"}, {"material", {{"color", "#c8955c"}}}}})}}},
          {"Side",
           {{"components",
             Ordered::array({{{"type", "MeshRenderer"}, {"material", {{"color", "#7a5534"}}}}})}}}};
    }
    _grounds.push_back(o);
    // Widens the span over all pieces of the section, so a bend's twelve pieces give one pair of
    // outer edges.
    _spanMin = std::min(std::min(x0, x1) - w * 0.5, _spanMin);
    _spanMax = std::max(std::max(x0, x1) + w * 0.5, _spanMax);
  }

  void Obstacle(const std::string& kind, double x, double z, double heading) {
    Ordered o = Ordered::object();
    o["template"] = kind;
    o["name"] = kind + std::to_string(_obstacles.size());
    o["position"] = Vec(x, 0.0, z);
    if (heading != 0.0) o["rotation"] = Vec(0.0, heading, 0.0);
    _obstacles.push_back(o);
  }

  void Diamond(double x, double z) {
    Ordered o = Ordered::object();
    o["template"] = "Diamond";
    o["name"] = "Diamond" + std::to_string(_diamonds.size());
    o["position"] = Vec(x, 0.8, z);
    _diamonds.push_back(o);
  }

  /// A grassy island with trees beside the section, on alternating sides, clear of the road.
  void Trees(double z0, double z1, const Json& s) {
    // Takes the span and resets it before the early return, so a short or treeless section does
    // not pass its edges on to the next.
    const double sectionMin = _spanMin;
    const double sectionMax = _spanMax;
    _spanMin = 1e9;
    _spanMax = -1e9;
    const double length = z1 - z0;
    if (length < 16.0 || s.value("trees", true) == false) return;
    // Flips only for sections that get an island, so sides alternate between islands. The first
    // one lands on the -x side.
    _treeSide = -_treeSide;
    const double islandWidth = _random.Range(7.0, 11.0);
    const double islandLength = length * _random.Range(0.55, 0.85);
    const double cz = z0 + length * 0.5 + _random.Range(-0.1, 0.1) * length;
    const double edge = _treeSide < 0 ? sectionMin : sectionMax;
    // The island's near side ends up 3 to 6 units from the edge. With the edge at 4, a width of 8
    // and no extra, the centre is 11 and the near side 7.
    const double cx = edge + _treeSide * (kIslandGap + islandWidth * 0.5 + _random.Range(0.0, 3.0));
    Ordered island = Ordered::object();
    island["name"] = "Island" + std::to_string(_islands.size());
    island["position"] = Vec(cx, -0.6, cz);
    island["components"] = Ordered::array({{{"type", "MeshRenderer"},
                                            {"mesh",
                                             {{"kind", "RoundedBox"},
                                              {"size", Vec(islandWidth, 1.2, islandLength)},
                                              {"cornerRadius", 0.4},
                                              {"rings", 2}}},
                                            {"material", {{"color", "#7cc35a"}}}}});
    // Taken before the push so that the trees carry their island's number. The list holds trees
    // too, so numbers jump: after Island0 with 5 trees comes Island6.
    const int islandIndex = static_cast<int>(_islands.size());
    _islands.push_back(island);
    // Gives 4 to 9 trees, as Next stays below 1.
    const int trees = 4 + static_cast<int>(_random.Next() * 6.0);
    for (int i = 0; i < trees; ++i) {
      Ordered tree = Ordered::object();
      tree["template"] = _random.Next() < 0.5 ? "TreePine" : "TreeRound";
      tree["name"] = "Tree" + std::to_string(islandIndex) + "_" + std::to_string(i);
      // Offsets stay under half the island's size, so each tree's base stands on it.
      tree["position"] = Vec(cx + _random.Range(-0.4, 0.4) * islandWidth, 0.0,
                             cz + _random.Range(-0.42, 0.42) * islandLength);
      _islands.push_back(tree);
    }
  }

  Ordered Objects() {
    Ordered objects = Ordered::array();
    objects.push_back({{"name", "VFXcollector"}, {"tag", "VFXcollector"}});
    // Centres the water on the level. With _z at 86 the middle is 36 and the length 400, which
    // leaves 150 units of water past either end.
    const double mid = (kStartZ + _z) * 0.5;
    objects.push_back(
        {{"name", "Water"},
         {"position", Vec(0.0, -2.5, mid)},
         {"components",
          Ordered::array(
              {{{"type", "MeshRenderer"},
                {"mesh", {{"kind", "Plane"}, {"size", Vec(400.0, 1.0, _z - kStartZ + 300.0)}}},
                {"material", {{"color", "#4fb3d9"}}}}})}});
    for (auto& g : _grounds) objects.push_back(g);

    Ordered machine = Ordered::object();
    machine["template"] = "Machine";
    machine["name"] = "Machine";
    // The rig and the camera refer to the machine by this id, and the machine refers to the rig,
    // which comes later in the list.
    machine["id"] = "machine";
    machine["position"] = Vec(0.0, 1.0, 0.0);
    machine["components"] = Ordered::array(
        {{{"type", "RoadCreatorMover"},
          {"_forwardSpeedHelper", R(_speed)},
          {"_carMover", {{"ref", "rig"}, {"child", "Car"}, {"component", "CarMover"}}}}});
    objects.push_back(machine);

    Ordered rig = Ordered::object();
    rig["template"] = "Car";
    rig["name"] = "CarRig";
    rig["id"] = "rig";
    Ordered overrides = Ordered::object();
    overrides["Car"] = {
        {"components",
         Ordered::array(
             {{{"type", "CarMover"},
               {"_roadCreator", {{"ref", "machine"}, {"component", "RoadPathCreator"}}}},
              {{"type", "CarCollision"},
               {"_roadMover", {{"ref", "machine"}, {"component", "RoadCreatorMover"}}}}})}};
    const int cages = _d.value("cages", 0);
    if (cages > 0) {
      // The tower's base point sits on the trunk's rim, so the stack rides on the car.
      overrides["Trunk"] = {{"children", Ordered::array({{{"name", "CageBase"},
                                                          {"position", Vec(0.0, 0.45, 0.0)}}})}};
    }
    rig["overrides"] = overrides;
    objects.push_back(rig);

    objects.push_back(
        {{"template", "LevelCamera"},
         {"name", "LevelCamera"},
         {"components", Ordered::array({{{"type", "CameraController"},
                                         {"_playerTransfotm", {{"ref", "machine"}}}}})}});
    objects.push_back({{"template", "FinishLine"},
                       {"name", "Finish"},
                       {"position", Vec(_finishX, 0.0, _finishZ)}});
    for (auto& o : _obstacles) objects.push_back(o);
    for (auto& o : _diamonds) objects.push_back(o);
    for (auto& o : _islands) objects.push_back(o);
    // Uses the same condition as the CageBase child above, which this reference needs.
    if (cages > 0) {
      objects.push_back(
          {{"name", "CageTower"},
           {"components",
            Ordered::array({{{"type", "CageCollector"},
                             {"_root", {{"ref", "rig"}, {"child", "Trunk/CageBase"}}}}})}});
      const double h = _d.value("cageHeight", 0.7);
      for (int i = 0; i < cages; ++i) {
        // The step between cages equals their vertical scale: at 0.7 they sit at 1.0, 1.7 and 2.4.
        objects.push_back({{"template", "Cage"},
                           {"name", "Cage" + std::to_string(i)},
                           {"position", Vec(0.0, 1.0 + h * i, -3.85)},
                           {"scale", Vec(0.9, h, 0.9)}});
      }
    }
    if (_d.value("tutorial", false)) {
      objects.push_back(
          {{"name", "TutorialCanvas"},
           {"components", Ordered::array({{{"type", "Canvas"},
                                           {"referenceResolution", Ordered::array({1080, 1920})},
                                           {"matchWidthOrHeight", 0},
                                           {"sortOrder", -1}}})},
           {"children", Ordered::array({{{"template", "HandTeacher"}, {"name", "Hand"}}})}});
    }
    return objects;
  }

  const Json& _d;
  Random _random;
  std::string _name;
  // Prefix for Fail's messages; set it before calling anything that may fail.
  std::string _where;
  double _width = 8.0;
  double _speed = 5.0;
  // Centre of the road at the start of the next section; only a shift moves it.
  double _x = 0.0;
  double _z = kStartZ;
  double _finishX = 0.0;
  double _finishZ = 0.0;
  bool _finished = false;
  int _treeSide = 1;
  // Outer edges of the current section's ground. The starting values are inverted so that the
  // first piece replaces both.
  double _spanMin = 1e9;
  double _spanMax = -1e9;
  std::vector<GroundPoint> _route;
  std::vector<Ordered> _grounds;
  std::vector<Ordered> _obstacles;
  std::vector<Ordered> _diamonds;
  std::vector<Ordered> _islands;
};

}  // namespace

BuiltLevel BuildLevel(const nlohmann::json& description) {
  if (!description.is_object() || !description.contains("name") ||
      !description["name"].is_string()) {
    throw std::runtime_error("a level description needs a 'name'");
  }
  // Library exceptions for wrong types or absent array items become runtime_error here, while
  // those thrown by Fail pass through unchanged.
  try {
    return Builder(description).Build();
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(std::string("a field has the wrong type: ") + error.what());
  }
}

}  // namespace levelgen
