// What a won level gives back to the player: the level's tally of diamonds, cargo and progress,
// the win panel's counts, stars and praise, and the diamonds added to the total of the data file.

#include "flow_fixture.h"

#include "engine/core/transform.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/binary_dictionary.h"
#include "engine/ui/text_label.h"
#include "engine/ui/ui_system.h"
#include "game/flow/api/gold_total.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/game_monitor.h"
#include "game/flow/local_storage.h"
#include "game/ui/game_ui_components.h"
#include "game/ui/win_menu.h"
#include "support/test_files.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace flow_test {
namespace {

using game::GameMonitor;
using game::LevelTally;
using game::WinMenu;

// The main scene with the real monitor, scene flow and menu controller, and a win panel that has
// every label of the results.
const char* kMainScene = R"({"objects": [
  {"name": "Monitor", "components": [{"type": "GameMonitor",
    "_sceneManager": {"ref": "flow", "component": "RSceneManager"},
    "_ui": {"ref": "ui", "component": "UIcontroller"},
    "_uiEffects": {"ref": "effects", "component": "UIeffects"}}]},
  {"name": "Flow", "id": "flow", "components": [
    {"type": "LevelSystem", "groups": []},
    {"type": "RSceneManager", "_randomLevelSelector": {"ref": "flow", "component": "LevelSystem"}}]},
  {"name": "UI", "id": "ui", "components": [{"type": "UIcontroller"}], "children": [
    {"name": "Win", "components": [{"type": "WinMenu",
       "_levelText": {"ref": "level", "component": "TextLabel"},
       "_cargoText": {"ref": "cargo", "component": "TextLabel"},
       "_diamondsText": {"ref": "diamonds", "component": "TextLabel"},
       "_praiseText": {"ref": "praise", "component": "TextLabel"},
       "_stars": [{"ref": "star1", "component": "TextLabel"}, {"ref": "star2", "component": "TextLabel"},
                  {"ref": "star3", "component": "TextLabel"}]}],
     "children": [
      {"name": "Level", "id": "level", "components": [{"type": "TextLabel"}]},
      {"name": "Cargo", "id": "cargo", "components": [{"type": "TextLabel"}]},
      {"name": "Diamonds", "id": "diamonds", "components": [{"type": "TextLabel"}]},
      {"name": "Praise", "id": "praise", "components": [{"type": "TextLabel"}]},
      {"name": "Star1", "id": "star1", "components": [{"type": "TextLabel"}]},
      {"name": "Star2", "id": "star2", "components": [{"type": "TextLabel"}]},
      {"name": "Star3", "id": "star3", "components": [{"type": "TextLabel"}]}]}]},
  {"name": "Effects", "id": "effects", "components": [{"type": "UIeffects"}]}
]})";

TEST(LevelTallyTest, CountsWhatALevelBringsAndStartsAfreshWithTheNext) {
  // The tally is reached through static calls, so its counts outlive a test. Beginning a level
  // first keeps whatever an earlier test left out of these checks.
  LevelTally::BeginLevel();
  EXPECT_EQ(LevelTally::Diamonds(), 0);
  EXPECT_EQ(LevelTally::CargoLoaded(), 0);
  // The value -1 keeps "nothing delivered yet" apart from a delivery of 0, which is a real result
  // and earns a star of its own.
  EXPECT_EQ(LevelTally::CargoDelivered(), -1) << "no tube yet";
  EXPECT_EQ(LevelTally::Progress(), 0.0f);

  for (int i = 0; i < 3; ++i) LevelTally::AddDiamond();
  // The load is the most the trunk held: items that fall out do not make it smaller.
  LevelTally::NoteCargoInTrunk(5);
  LevelTally::NoteCargoInTrunk(13);
  LevelTally::NoteCargoInTrunk(9);
  // A delivery below the load leaves the load at 13; the next test covers a delivery above it.
  LevelTally::SetCargoDelivered(9);
  EXPECT_EQ(LevelTally::Diamonds(), 3);
  EXPECT_EQ(LevelTally::CargoLoaded(), 13);
  EXPECT_EQ(LevelTally::CargoDelivered(), 9);

  // Progress never goes back within a level and stays inside 0..1.
  struct Step {
    float noted;
    // What Progress() must return after the note. The tally is not reset between rows, so each row
    // depends on those before it.
    float shown;
  };
  // After 0.3, the lower 0.2, the negative value and NaN all leave 0.3 standing. NaN needs its own
  // row because every ordered comparison with it is false, so it can slip through a plain clamp.
  // Then 1.5 is cut to 1.0, and 0.5 can no longer lower it.
  const Step steps[] = {{0.3f, 0.3f},   {0.2f, 0.3f}, {-4.0f, 0.3f}, {std::nanf(""), 0.3f},
                        {0.75f, 0.75f}, {1.5f, 1.0f}, {0.5f, 1.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE("noted " + std::to_string(step.noted));
    LevelTally::NoteProgress(step.noted);
    EXPECT_EQ(LevelTally::Progress(), step.shown);
  }

  // By now each value differs from its start (3 diamonds, 13 loaded, 9 delivered, progress 1.0),
  // so these checks prove a real reset, which the ones at the top could pass on untouched state.
  LevelTally::BeginLevel();
  EXPECT_EQ(LevelTally::Diamonds(), 0);
  EXPECT_EQ(LevelTally::CargoLoaded(), 0);
  EXPECT_EQ(LevelTally::CargoDelivered(), -1);
  EXPECT_EQ(LevelTally::Progress(), 0.0f);
}

TEST(LevelTallyTest, ADeliveryLargerThanTheLoadSeenCountsAsLoaded) {
  LevelTally::BeginLevel();
  LevelTally::NoteCargoInTrunk(4);
  // Delivering 6 when only 4 were noted raises the load to 6, so the panel never has to show more
  // delivered than loaded.
  LevelTally::SetCargoDelivered(6);
  EXPECT_EQ(LevelTally::CargoLoaded(), 6);
  // A negative count becomes 0 and not -1, which would read as no delivery at all. It also
  // replaces the 6, so unlike the load, the delivered count can go down.
  LevelTally::SetCargoDelivered(-2);
  EXPECT_EQ(LevelTally::CargoDelivered(), 0);
}

TEST(WinResultsTest, StarsAndPraiseFitTheShareOfCargoDelivered) {
  // The largest int catches arithmetic that overflows, such as multiplying the delivered count
  // before comparing it.
  const int top = std::numeric_limits<int>::max();
  struct Case {
    int delivered;
    int loaded;
    int stars;
    const char* praise;
  };
  // The rows close in on the limit between one and two stars: 9 of 13 (about 0.69) gives one,
  // while exactly 3 of 4 gives two. An empty load counts as perfect, with no division by zero. One
  // item short of the largest int must still miss the third star, though a float ratio would round
  // to 1.
  const Case cases[] = {
      {13, 13, 3, "PERFECT!"},    {12, 13, 2, "GREAT!"}, {10, 13, 2, "GREAT!"},
      {9, 13, 1, "GOOD!"},        {0, 13, 1, "GOOD!"},   {3, 4, 2, "GREAT!"},
      {2, 4, 1, "GOOD!"},         {0, 0, 3, "PERFECT!"}, {top - 1, top, 2, "GREAT!"},
      {top / 2, top, 1, "GOOD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delivered) + " of " + std::to_string(c.loaded));
    EXPECT_EQ(WinMenu::Stars(c.delivered, c.loaded), c.stars);
    // Praise gets the expected stars, not the result of Stars, so a mistake in one does not also
    // fail the other.
    EXPECT_STREQ(WinMenu::Praise(c.stars), c.praise);
  }
}

TEST(WinResultsTest, TheCountsReadAsAPlayerReadsThem) {
  EXPECT_EQ(WinMenu::CargoText(12, 13), "12 / 13");
  EXPECT_EQ(WinMenu::CargoText(0, 0), "0 / 0");
  EXPECT_EQ(WinMenu::DiamondsText(0), "NO DIAMONDS");
  EXPECT_EQ(WinMenu::DiamondsText(1), "1 DIAMOND");
  EXPECT_EQ(WinMenu::DiamondsText(8), "8 DIAMONDS");
  EXPECT_EQ(game::GoldTotal::Added(5, 3), 8);
  // A negative amount adds nothing, and a sum past the largest int stops there instead of
  // overflowing.
  EXPECT_EQ(game::GoldTotal::Added(5, -3), 5);
  EXPECT_EQ(game::GoldTotal::Added(std::numeric_limits<int>::max() - 1, 5),
            std::numeric_limits<int>::max());
}

class WinFeedbackTest : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    game::LocalStorage::ResetForNewRun();
    engine::ui::Install(engine->Get());
    // The scene text names its components by type, so these types must be registered before a test
    // loads the main scene.
    engine::ui::RegisterUIComponents();
    game::RegisterGameUIComponents();
    for (int i = 1; i <= 9; ++i) scenes.AddLevel("Level" + std::to_string(i));
    scenes.texts["Main"] = kMainScene;
    SetCounters(2, 2);
  }
  void TearDown() override {
    game::LocalStorage::ResetForNewRun();
    FlowFixture::TearDown();
  }

  // A level as it was played: cargo loaded, diamonds taken, cargo delivered by the tube.
  static void Played(int loaded, int diamonds, int delivered) {
    // Call this after StartMain, because the level's start clears the tally, and before Win or
    // Fail, which end the level.
    LevelTally::NoteCargoInTrunk(loaded);
    for (int i = 0; i < diamonds; ++i) LevelTally::AddDiamond();
    LevelTally::SetCargoDelivered(delivered);
  }
  // The label of the win panel's child name.
  engine::ui::TextLabel* Label(const std::string& name) const {
    engine::SceneObject* panel = engine->Find("Win");
    if (panel == nullptr) return nullptr;
    for (engine::Transform* child : panel->GetTransform().Children()) {
      if (child->GetSceneObject().Name() == name) {
        return child->GetSceneObject().GetComponent<engine::ui::TextLabel>();
      }
    }
    return nullptr;
  }
  std::string Text(const std::string& name) const {
    engine::ui::TextLabel* label = Label(name);
    // A missing label yields a text that names it, so the comparison fails with a readable message
    // instead of a null dereference.
    return label ? label->Text() : "<no label " + name + ">";
  }
  engine::Color StarColor(int star) const {
    engine::ui::TextLabel* label = Label("Star" + std::to_string(star));
    return label ? label->GetColor() : engine::Color{-1, -1, -1, -1};
  }
  // The data file as the next run would read it.
  static std::optional<int64_t> StoredGold() {
    // Saved data may still be waiting to be written, so it is flushed before the file is loaded
    // separately from the storage's own state.
    game::LocalStorage::Flush();
    auto loaded = engine::BinaryDictionary::Load(game::LocalStorage::StoredDataPath());
    if (!loaded) return std::nullopt;
    return loaded.Value().GetInt("gold");
  }
};

TEST_F(WinFeedbackTest, TheWinPanelShowsTheCargoTheDiamondsAndTheStarsOfTheLevel) {
  struct Case {
    int loaded;
    int diamonds;
    int delivered;
    const char* cargo;
    const char* diamondsText;
    const char* praise;
    int stars;
  };
  const Case cases[] = {
      {13, 3, 12, "12 / 13", "3 DIAMONDS", "GREAT!", 2},
      {13, 0, 13, "13 / 13", "NO DIAMONDS", "PERFECT!", 3},
      {8, 1, 2, "2 / 8", "1 DIAMOND", "GOOD!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cargo);
    // A win raises the counters, so each case puts them back to 2; otherwise the level label would
    // differ from case to case.
    SetCounters(2, 2);
    GameMonitor& monitor = StartMain();
    // The level's start cleared what the last one left.
    EXPECT_EQ(LevelTally::Diamonds(), 0);
    Played(c.loaded, c.diamonds, c.delivered);
    monitor.Win();
    EXPECT_EQ(Text("Level"), "2");
    EXPECT_EQ(Text("Cargo"), c.cargo);
    EXPECT_EQ(Text("Diamonds"), c.diamondsText);
    EXPECT_EQ(Text("Praise"), c.praise);
    for (int star = 1; star <= 3; ++star) {
      SCOPED_TRACE("star " + std::to_string(star));
      // With two stars earned, stars 1 and 2 must be lit and star 3 unlit.
      EXPECT_EQ(StarColor(star), star <= c.stars ? WinMenu::kStarLit : WinMenu::kStarUnlit);
    }
    const auto results = trace.OfKind("win_results");
    // The trace keeps growing over the cases, so the last entry is this win's. Asserting here
    // matters because back() on an empty list is undefined.
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back()["cargo"], c.cargo);
    EXPECT_EQ(results.back()["stars"], c.stars);
  }
}

TEST_F(WinFeedbackTest, TheDiamondsOfEachWinAddUpInTheDataFile) {
  GameMonitor& monitor = StartMain();
  Played(5, 3, 5);
  monitor.Win();
  EXPECT_EQ(StoredGold(), 3);
  EXPECT_EQ(game::GoldTotal::Read(), 3);

  // A lost level's diamonds are not added; the next win's are.
  SetCounters(3, 3);
  GameMonitor& again = StartMain();
  Played(5, 4, 0);
  again.Fail();
  EXPECT_EQ(StoredGold(), 3);
  SetCounters(3, 3);
  GameMonitor& third = StartMain();
  Played(5, 2, 5);
  third.Win();
  // 3 from the first win plus 2 from this one; counting the lost level's 4 would give 9.
  EXPECT_EQ(StoredGold(), 5);
  EXPECT_EQ(trace.OfKind("gold").back()["total"], 5);

  // The next run reads the total from the file.
  game::LocalStorage::ResetForNewRun();
  EXPECT_EQ(game::GoldTotal::Read(), 5);
}

TEST_F(WinFeedbackTest, AWinWithoutDiamondsLeavesTheDataFileAlone) {
  GameMonitor& monitor = StartMain();
  Played(5, 0, 5);
  monitor.Win();
  // Without the flush, a write still pending could make the file look absent too early.
  game::LocalStorage::Flush();
  EXPECT_FALSE(std::filesystem::exists(game::LocalStorage::StoredDataPath()));
  EXPECT_TRUE(trace.OfKind("gold").empty());
}

TEST_F(WinFeedbackTest, AnUnreadableDataFileIsLeftAsItIsAndTheWinStillCounts) {
  const std::string path = game::LocalStorage::StoredDataPath();
  const std::string garbage = "not a dictionary";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // game starts.
  std::ofstream(path, std::ios::binary) << garbage;
  GameMonitor& monitor = StartMain();
  Played(5, 2, 5);
  monitor.Win();
  EXPECT_TRUE(monitor.IsGameWinned());
  EXPECT_EQ(game::PrefsWrapper::Level(), 3);
  EXPECT_EQ(Text("Diamonds"), "2 DIAMONDS");
  // Waits for background writes, so that one replacing the file would show in the comparison
  // below.
  engine::BackgroundWriter::Shared().Flush();
  EXPECT_EQ(testing_support::ReadFile(path), garbage) << "nothing saved is lost";
  bool said = false;
  for (const std::string& line : log.Texts(engine::Log::Level::Error)) {
    if (line.find("the diamonds of this win are not added") != std::string::npos) said = true;
  }
  EXPECT_TRUE(said);
  // An unreadable total is reported as no value, which keeps it apart from a total of 0.
  EXPECT_EQ(game::GoldTotal::Read(), std::nullopt);
}

}  // namespace
}  // namespace flow_test
