/*
 * Checks how the road grows behind the machine: a fixed start piece first, then points taken from
 * the laying point whenever it is more than 0.2 units from the last one. Tests load a level, let
 * the machine stand, drive or jump, and compare the road's points with those of the drawn line. A
 * probe component placed last in the level records the state at creation, which the load's first
 * frame would otherwise change before a test could look.
 */
#include "road_fixture.h"

#include "engine/data/component_registry.h"

namespace driving_test {
namespace {

/// Notes the road's state when created, right after the machine's own creation.
class RoadProbe : public engine::Component {
 public:
  // Binds the level's keys to the two references; Awake uses both without a null check, so the
  // level must supply them.
  static void DeclareFields(engine::data::FieldBuilder<RoadProbe>& f) {
    f.Field("road", &RoadProbe::road).Field("start", &RoadProbe::start);
  }
  void Awake() override {
    pointsAtCreation = static_cast<int>(road->Points().size());
    startAtCreation = start->Points();
  }
  engine::Ref<game::RoadPathCreator> road;
  engine::Ref<engine::render::PolylineRenderer> start;
  // Stays -1 if Awake never ran, which a count of 0 could not tell apart from an empty road.
  int pointsAtCreation = -1;
  std::vector<Vec3> startAtCreation;
};

class RoadTest : public DrivingFixture {
 protected:
  // The type name must be known before a level that mentions it is built.
  RoadTest() { engine::data::RegisterComponent<RoadProbe>("RoadProbe"); }
  static std::string WithProbe(std::string level) {
    // The level text ends with "]}", so two characters from the end is still inside the object
    // list, after the machine.
    level.insert(level.size() - 2,
                 R"(, {"name": "Probe", "components": [{"type": "RoadProbe", "road": "machine",
                       "start": "startLine"}]})");
    return level;
  }
};

TEST_F(RoadTest, StartsEmptyWithAStraightStartPieceWhateverTheHeading) {
  for (float heading : {0.0f, 90.0f, -45.0f}) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    Load(WithProbe(Level({.heading = heading})));
    RoadProbe* probe = engine.Find("Probe")->GetComponent<RoadProbe>();
    EXPECT_EQ(probe->pointsAtCreation, 0);
    ASSERT_EQ(probe->startAtCreation.size(), 2u);
    // World coordinates, the same for every heading: the piece does not turn with the machine.
    EXPECT_TRUE(
        engine::math::Approximately(probe->startAtCreation[0], Vec3(0.0f, 0.317f, -10.0f), 1e-4f));
    EXPECT_TRUE(
        engine::math::Approximately(probe->startAtCreation[1], Vec3(0.0f, 0.317f, 0.75f), 1e-4f));
    EXPECT_EQ(Line("StartLine").PointCount(), 2u);
  }
}

TEST_F(RoadTest, FirstPointIsMeasuredFromTheStartPieceFrontEnd) {
  struct Case {
    const char* layPoint;
    size_t points;
  };
  // The start piece's front end lies at (0, 0.317, 0.75).
  const Case cases[] = {{"[0, -0.683, 0.6]", 0u},     {"[0, -0.683, 0.5]", 1u},
                        {"[0, -0.683, 0.9]", 0u},     {"[0, -0.683, 1.0]", 1u},
                        {"[0.15, -0.683, 0.75]", 0u}, {"[0, -0.4, 0.75]", 1u}};
  // At height 1 the point [0, -0.683, 0.6] lies 0.15 from the front end and adds nothing; 0.5 lies
  // 0.25 away and adds one. Sideways and vertical offsets count too: -0.4 is 0.283 higher.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layPoint);
    Load(Level({.layPoint = c.layPoint}));
    Step(10);
    EXPECT_EQ(Road().Points().size(), c.points);
  }
}

TEST_F(RoadTest, StandingMachineAddsNoMorePoints) {
  Load(Level());
  ASSERT_EQ(Road().Points().size(), 1u);
  // Ends at 1.22 s, before the start delay is over.
  Step(60);
  EXPECT_EQ(Road().Points().size(), 1u);
  EXPECT_LE(Road().CurrentDistancePlayerToLastPoint(), 0.2f);
}

TEST_F(RoadTest, GrowsAPointPerFifthOfAUnitAndTheLineMatches) {
  Load(Level());
  RunFor(6.0);
  const size_t before = Road().Points().size();
  const Vec3 from = machineObject->GetTransform().Position();
  Step(100);
  const float travelled = glm::distance(machineObject->GetTransform().Position(), from);
  const std::vector<Vec3>& points = Road().Points();
  const float added = static_cast<float>(points.size() - before);
  // A frame of 0.02 s at about 5 units per second covers about 0.1 units, so the spacing lies
  // above 0.2 and at most one frame's travel beyond it.
  const float frameTravel = Machine().ForwardSpeed() * 0.02f;
  // Over about 10 units this allows roughly 32 to 51 new points.
  EXPECT_LE(added, travelled / 0.2f + 1.0f);
  EXPECT_GE(added, travelled / (0.2f + frameTravel) - 1.0f);
  // Starts one later so that both points of each pair were laid at cruise speed.
  for (size_t i = before + 1; i < points.size(); ++i) {
    const float spacing = glm::distance(points[i], points[i - 1]);
    EXPECT_GT(spacing, 0.2f) << "point " << i;
    EXPECT_LE(spacing, 0.2f + frameTravel + 1e-3f) << "point " << i;
  }
  EXPECT_EQ(Line("Line").Points(), points);
  EXPECT_EQ(Road().LastPoint(), points.back());
  // Points are the laying point's world positions.
  EXPECT_NEAR(points.back().y, 1.0f - 0.68f, 1e-3f);
}

TEST_F(RoadTest, AtMostOnePointPerFrame) {
  Load(Level());
  const size_t before = Road().Points().size();
  engine::Transform& machine = machineObject->GetTransform();
  for (int i = 1; i <= 5; ++i) {
    // Each jump is five spacings long, yet the gap is not filled in.
    machine.SetPosition(Vec3(0.0f, 1.0f, static_cast<float>(i)));
    Step();
    EXPECT_EQ(Road().Points().size(), before + static_cast<size_t>(i));
  }
}

TEST_F(RoadTest, StopRenderEndsTheRoadAndKeepsTheLineWhereItWasLaid) {
  Load(Level());
  RunFor(5.0);
  Road().StopRender();
  // A copy, since comparing the road with a reference to its own points would pass whatever
  // happened.
  const std::vector<Vec3> laid = Road().Points();
  ASSERT_GT(laid.size(), 3u);
  EXPECT_EQ(engine.Find("Line")->GetTransform().Parent(),
            &engine.Find("StartLine")->GetTransform());
  RunFor(2.0);
  EXPECT_EQ(Road().Points(), laid);
  EXPECT_EQ(Line("Line").Points(), laid);
  // The new parent must not shift the line, or the laid road would move on screen.
  EXPECT_EQ(engine.Find("Line")->GetTransform().Position(), Vec3(0.0f));
}

}  // namespace
}  // namespace driving_test
