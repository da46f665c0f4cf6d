#pragma once

#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "game/ui/menu_panel.h"

#include <string>
#include <vector>

namespace engine::ui {
class TextLabel;
}

namespace game {

/// The panel of a won level: shows the number of the level just completed and carries the
/// next-level button's handler. Slides on scaled game time. Where the scene gives it the labels,
/// it also shows what the level brought: the cargo delivered of the cargo loaded ("12 / 13"), the
/// diamonds taken, up to three stars lit for the share of cargo delivered, and a word of praise
/// that fits them.
class WinMenu : public MenuPanel {
 public:
  /// Binds the fields scene files may set.
  static void DeclareFields(engine::data::FieldBuilder<WinMenu>& f);
  /// Shows the background, hides the HUD, writes the level text, slides in.
  void Open() override;
  /// Slides out, shows the HUD, hides the background.
  void Close() override;
  /// Next-level button: resets the play state (which closes this panel), then starts loading the
  /// level that the win already stored.
  void NextLevel();

  /// Stars for delivered of loaded items: 3 for all, 2 for at least three quarters, else 1 (a
  /// won level earns one). Nothing loaded counts as all delivered.
  static int Stars(int delivered, int loaded);
  /// The praise of a number of stars: "PERFECT!", "GREAT!" or "GOOD!".
  static const char* Praise(int stars);
  /// The cargo text: "12 / 13".
  static std::string CargoText(int delivered, int loaded);
  /// The diamonds text: "1 DIAMOND", "3 DIAMONDS", "NO DIAMONDS".
  static std::string DiamondsText(int diamonds);

  /// The colours of a lit and an unlit star.
  static constexpr engine::Color kStarLit{1.0f, 0.84f, 0.2f, 1.0f};
  static constexpr engine::Color kStarUnlit{0.0f, 0.0f, 0.0f, 0.25f};

 private:
  void UpdateFields();
  void UpdateResults();
  engine::Ref<engine::ui::TextLabel> _levelText;
  engine::Ref<engine::ui::TextLabel> _cargoText;
  engine::Ref<engine::ui::TextLabel> _diamondsText;
  engine::Ref<engine::ui::TextLabel> _praiseText;
  std::vector<engine::Ref<engine::ui::TextLabel>> _stars;
};

}  // namespace game
