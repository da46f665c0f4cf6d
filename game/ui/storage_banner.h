#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_codec.h"

#include <cstdint>

namespace engine::ui {
class Image;
class TextLabel;
}  // namespace engine::ui

namespace game {

/// A small banner that tells the player when progress is not being saved (a full disk, a folder
/// that cannot be written, another copy of the game on the same folder), from StorageStatus. It
/// shows its label and background only then, with the status's line, and hides them again once
/// saving works. Sits on an object that stays active (the start menu's and the HUD's canvas).
class StorageBanner : public engine::Component {
 public:
  /// Binds the fields scene files may set: "_label", "_background".
  static void DeclareFields(engine::data::FieldBuilder<StorageBanner>& f);
  /// Shows the status of the moment.
  void Start() override;
  /// Follows the status when it changes.
  void Update() override;
  /// True while the banner shows.
  bool Showing() const { return _showing; }

 private:
  void Show();
  engine::Ref<engine::ui::TextLabel> _label;
  engine::Ref<engine::ui::Image> _background;
  uint64_t _revision = 0;
  bool _started = false;
  bool _showing = false;
};

}  // namespace game
