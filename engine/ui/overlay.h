#pragma once

#include "engine/math/math.h"
#include "engine/ui/rect.h"
#include "engine/ui/text_anchor.h"

#include <string>
#include <vector>

namespace engine::ui {

/// How an overlay label looks.
struct OverlayStyle {
  /// Font size in screen pixels.
  int fontSize = 14;
  /// Text colour.
  engine::Color color{0.0f, 0.0f, 0.0f, 1.0f};
  /// Where the text sits in the rectangle.
  TextAnchor alignment = TextAnchor::UpperLeft;
  /// Bold face instead of the regular one.
  bool bold = false;
  /// Breaks lines between words to keep them inside the rectangle's width.
  bool wrap = false;
};

/// The immediate-mode overlay: components call it from OnGUI and what they ask for is drawn once,
/// on top of the scene and every canvas, in the frame they asked. Rectangles are in screen pixels
/// measured from the upper-left corner, y down (x 0, y 0 is the top-left of the screen). Text that
/// does not fit overflows the rectangle.
class Overlay {
 public:
  /// One label asked for.
  struct Item {
    Rect rect;
    std::string text;
    OverlayStyle style;
  };

  /// Draws text in rect with style in this frame's overlay. Ignored when no interface system runs
  /// in the current engine (nothing would ever draw or clear it).
  static void Label(const Rect& rect, std::string text, const OverlayStyle& style = {});

  /// The labels asked for so far in this frame.
  static const std::vector<Item>& Pending();
  /// The labels of the last overlay drawn (kept until the next one, for tests and tools).
  static const std::vector<Item>& LastFrame();
  /// Moves the pending labels into LastFrame and returns them; called once per frame by the
  /// interface system.
  static const std::vector<Item>& Finish();
  /// Forgets every label.
  static void Reset();
};

}  // namespace engine::ui
