#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/data/field_builder_fwd.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_rect.h"

#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace game {

/// Developer overlay in the top-left corner: the smoothed frame time and rate, then the named
/// values that any code posted for a while. It draws only in the developer profile; the values
/// are kept and expire in both. With _keepBelow set it starts below that rectangle (the HUD's
/// band), so it never covers the HUD's buttons and texts.
class ShowFPS : public engine::Component {
 public:
  /// One posted value.
  struct CustomValue {
    /// The value in its text form.
    std::string value;
    /// How long it lives, in seconds.
    float duration = 0.0f;
    /// The scene clock when it was posted.
    float timestamp = 0.0f;
  };

  /// Binds the fields scene files may set: "_keepBelow".
  static void DeclareFields(engine::data::FieldBuilder<ShowFPS>& f);
  /// Posts value under name for duration seconds of the scene clock, replacing an earlier value
  /// of that name and restarting its lifetime. Works without an overlay in the scene.
  static void AddOrReplaceValue(const std::string& name, const std::string& value,
                                float duration = 0.0f);
  /// Same, for any value that has a text form through operator<< (numbers, for instance).
  template <class V>
  requires(!std::is_convertible_v<const V&, std::string>) static void AddOrReplaceValue(
      const std::string& name, const V& value, float duration = 0.0f) {
    std::ostringstream text;
    text << value;
    AddOrReplaceValue(name, text.str(), duration);
  }
  /// The posted values, shared by every overlay for the whole run.
  static const std::map<std::string, CustomValue>& CustomValues() { return CustomValuesTable(); }
  /// Forgets every posted value.
  static void ClearCustomValues() { CustomValuesTable().clear(); }
  /// The overlay's text for a frame time: "16.7 ms (60 fps)", a newline, then the value lines.
  static std::string FormatText(float deltaTime);

  /// Smooths the frame time on unscaled time.
  void Update() override;
  /// Draws the text (developer profile only), then drops the values whose time is up.
  void OnGUI() override;
  /// The overlay's rectangle on a screen of width x height pixels: the top-left band of the
  /// text's height, moved down below _keepBelow when that is set.
  engine::ui::Rect TextRect(int width, int height) const;
  /// The smoothed frame time, in seconds.
  float DeltaTime() const { return deltaTime; }

  /// Smoothed frame time in seconds; starts at 0.
  float deltaTime = 0.0f;

 private:
  static std::map<std::string, CustomValue>& CustomValuesTable();
  engine::Ref<engine::ui::UIRect> _keepBelow;
  static std::string GetCustomValuesText();
  static void UpdateCustomValues();
};

}  // namespace game
