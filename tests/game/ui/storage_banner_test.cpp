/*
 * Checks that the banner reports the worst state among the stores and hides once all of them save.
 * StorageStatus holds one state per store and is shared by the whole process, so the fixture
 * resets it around each test. The banner picks up a change on the next frame and sets the label's
 * text and the enabled flags of label and background. A last check reads the shipped scene files
 * directly, without an engine, for a banner under their canvas.
 */
#include "game/ui/storage_banner.h"
#include "engine/platform/storage_status.h"
#include "engine/ui/image.h"
#include "game_ui_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using engine::StorageStatus;
using ui_game_testing::GameUITest;

// The banner finds its label and background through the ids "label" and "panel". The label lies
// inside the panel, while the banner sits on their parent, so hiding both parts leaves the banner
// itself running and able to show them again.
const char* kBannerScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
   "children": [
    {"name": "StorageBanner", "components": [{"type": "UIRect"},
      {"type": "StorageBanner", "_label": {"ref": "label", "component": "TextLabel"},
       "_background": {"ref": "panel", "component": "Image"}}],
     "children": [
      {"name": "Panel", "id": "panel", "components": [{"type": "UIRect"}, {"type": "Image"}],
       "children": [{"name": "Label", "id": "label",
                     "components": [{"type": "UIRect"}, {"type": "TextLabel"}]}]}]}]}
]})";

class StorageBannerTest : public GameUITest {
 protected:
  // The reset comes before any scene is loaded, so the banner cannot start from a state left by an
  // earlier test.
  void SetUp() override {
    GameUITest::SetUp();
    StorageStatus::Reset();
    WriteScene("Banner", kBannerScene);
  }
  void TearDown() override {
    StorageStatus::Reset();
    GameUITest::TearDown();
  }
  // True only with both parts enabled. A false result could still leave one of them visible, which
  // is why the first test also checks the panel's image by itself.
  bool Shown() const {
    return Get<engine::ui::TextLabel>(kLabel)->IsEnabled() &&
           Get<engine::ui::Image>("Canvas/StorageBanner/Panel")->IsEnabled();
  }
  static constexpr const char* kLabel = "Canvas/StorageBanner/Panel/Label";
};

TEST_F(StorageBannerTest, ShowsTheWorstStateOfTheStoresAndHidesOnceEverythingSaves) {
  Load("Banner");
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Get<engine::ui::Image>("Canvas/StorageBanner/Panel")->IsEnabled());
  struct Step {
    const char* name;
    const char* store;
    StorageStatus::State state;
    StorageStatus::State shown;
  };
  // The steps build on each other, as each store keeps its last state. InUseElsewhere from "web"
  // outranks the CannotSave of the preferences; once "web" saves again, the older CannotSave comes
  // back, and the banner hides only when both save.
  const Step steps[] = {
      {"the preferences cannot save", StorageStatus::kPreferences, StorageStatus::State::CannotSave,
       StorageStatus::State::CannotSave},
      {"another store finds the folder in use", "web", StorageStatus::State::InUseElsewhere,
       StorageStatus::State::InUseElsewhere},
      {"that store saves again", "web", StorageStatus::State::Saving,
       StorageStatus::State::CannotSave},
      {"the preferences save again", StorageStatus::kPreferences, StorageStatus::State::Saving,
       StorageStatus::State::Saving},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    StorageStatus::Set(step.store, step.state);
    Frame();
    EXPECT_EQ(Shown(), step.shown != StorageStatus::State::Saving);
    // The text is compared even while the banner is hidden: it then holds the message for Saving.
    EXPECT_EQ(TextOf(kLabel), StorageStatus::Message(step.shown));
  }
}

TEST_F(StorageBannerTest, AStatusSetBeforeTheSceneShowsFromItsFirstFrame) {
  StorageStatus::Set(StorageStatus::kPreferences, StorageStatus::State::CannotSave);
  // No frame is run after the load, so the banner must read the status as it starts and not wait
  // for a later change.
  Load("Banner");
  EXPECT_TRUE(Shown());
  EXPECT_NE(TextOf(kLabel).find("cannot be saved"), std::string::npos) << TextOf(kLabel);
}

TEST(StorageBannerScenes, TheStartMenuAndTheHudHoldTheBannerOnTheirCanvas) {
  for (const char* scene : {"StartMenuScene", "Main"}) {
    SCOPED_TRACE(scene);
    std::ifstream file(testing_support::AssetsDir() + "/scenes/" + scene + ".json");
    // With exceptions turned off, a missing or malformed file gives a discarded value. That is not
    // an object, so the next check fails with the scene's name.
    const nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(json.is_object());
    bool found = false;
    for (const auto& object : json["objects"]) {
      // Only the direct children of the top-level Canvas are searched; a banner placed deeper does
      // not count.
      if (object.value("name", "") != "Canvas") continue;
      for (const auto& child : object["children"]) {
        for (const auto& component : child["components"]) {
          if (component.value("type", "") != "StorageBanner") continue;
          found = true;
          // This tells that the two references are written in the scene, not that their targets
          // exist.
          EXPECT_TRUE(component.contains("_label"));
          EXPECT_TRUE(component.contains("_background"));
        }
      }
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
