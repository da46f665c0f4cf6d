/*
 * Presents a won level. Open swaps the HUD for the background, fills the labels from the stored
 * level and LevelTally, then slides the panel in; Close undoes the swap. The stars, praise and
 * texts come from static functions that depend on their arguments alone, so one set of numbers
 * feeds both the labels and the trace.
 */
#include "game/ui/win_menu.h"

#include "engine/base/log.h"
#include "engine/core/trace.h"
#include "engine/data/field_codec.h"
#include "engine/ui/text_label.h"
#include "game/flow/api/level_tally.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/ui/ui_access.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace game {

void WinMenu::DeclareFields(engine::data::FieldBuilder<WinMenu>& f) {
  f.Field("_levelText", &WinMenu::_levelText)
      .Field("_cargoText", &WinMenu::_cargoText)
      .Field("_diamondsText", &WinMenu::_diamondsText)
      .Field("_praiseText", &WinMenu::_praiseText)
      .Field("_stars", &WinMenu::_stars);
}

void WinMenu::Open() {
  SetIsOpened(true);
  if (UIcontroller* controller = ui_access::Controller("WinMenu.Open")) {
    controller->ShowBackGround();
    controller->HideIngameUI();
  }
  // Filled before the slide starts, so the panel does not come in with the results of an earlier
  // win.
  UpdateFields();
  SlideIn(false);
  TracePanel("WinMenu", true);
}

void WinMenu::Close() {
  SetIsOpened(false);
  SlideOut(false);
  if (UIcontroller* controller = ui_access::Controller("WinMenu.Close")) {
    controller->ShowIngameUI();
    controller->HideBackGround();
  }
  TracePanel("WinMenu", false);
}

void WinMenu::NextLevel() {
  // The reload closes this panel at once; the level the win stored is loaded after it.
  if (IGameMonitor* monitor = ui_access::Monitor("WinMenu.NextLevel")) monitor->Reload();
  // The two lookups are independent: without a monitor the load still starts, and without a scene
  // flow the reset has still been done.
  if (ISceneFlow* flow = ui_access::SceneFlow("WinMenu.NextLevel")) {
    flow->StartLoadAppropriateScene();
  }
}

void WinMenu::UpdateFields() {
  // The win has already moved the stored level on, so the level just completed is one less.
  if (_levelText) {
    _levelText->SetText(std::to_string(PrefsWrapper::Level() - 1));
  } else {
    engine::Log::Error("[ui] WinMenu: _levelText is not set");
  }
  UpdateResults();
}

void WinMenu::UpdateResults() {
  // Also the upper limit for the delivered count below: 14 counted of 13 loaded shows as "13 /
  // 13".
  const int loaded = LevelTally::CargoLoaded();
  // A win without the tube's count (the W key) shows what lay in the trunk as delivered.
  const int delivered =
      LevelTally::CargoDelivered() < 0 ? loaded : std::min(LevelTally::CargoDelivered(), loaded);
  const int diamonds = LevelTally::Diamonds();
  const int stars = Stars(delivered, loaded);
  const std::string cargo = CargoText(delivered, loaded);
  const std::string diamondsText = DiamondsText(diamonds);
  // These labels are optional, so a missing one is passed over without the error that _levelText
  // gets.
  if (_cargoText) _cargoText->SetText(cargo);
  if (_diamondsText) _diamondsText->SetText(diamondsText);
  if (_praiseText) _praiseText->SetText(Praise(stars));
  // With 2 stars, indexes 0 and 1 are lit and index 2 is not. Unlit stars are coloured too, so
  // none stays lit from an earlier win.
  for (size_t i = 0; i < _stars.size(); ++i) {
    if (engine::ui::TextLabel* star = _stars[i].Get()) {
      star->SetColor(static_cast<int>(i) < stars ? kStarLit : kStarUnlit);
    }
  }
  engine::Trace::Record(
      "win_results",
      {{"cargo", cargo}, {"diamonds", diamonds}, {"stars", stars}, {"praise", Praise(stars)}});
}

int WinMenu::Stars(int delivered, int loaded) {
  // Testing for nothing loaded first keeps 0 of 0 at three stars. With 13 loaded, 13 delivered
  // gives 3, 10 gives 2 (40 >= 39) and 9 gives 1 (36 < 39).
  if (loaded <= 0 || delivered >= loaded) return 3;
  // Compared in whole numbers: 4 * delivered >= 3 * loaded, without overflow.
  if (static_cast<int64_t>(delivered) * 4 >= static_cast<int64_t>(loaded) * 3) return 2;
  return 1;
}

const char* WinMenu::Praise(int stars) {
  if (stars >= 3) return "PERFECT!";
  if (stars == 2) return "GREAT!";
  return "GOOD!";
}

std::string WinMenu::CargoText(int delivered, int loaded) {
  // Negative counts are written as 0.
  return std::to_string(std::max(delivered, 0)) + " / " + std::to_string(std::max(loaded, 0));
}

std::string WinMenu::DiamondsText(int diamonds) {
  if (diamonds <= 0) return "NO DIAMONDS";
  if (diamonds == 1) return "1 DIAMOND";
  return std::to_string(diamonds) + " DIAMONDS";
}

}  // namespace game
