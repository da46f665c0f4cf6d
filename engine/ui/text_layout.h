#pragma once

#include "engine/math/math.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/rect.h"
#include "engine/ui/text_anchor.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

/// How a text is set in its box.
struct TextLayoutSettings {
  /// Where the block of lines sits in the box.
  TextAnchor alignment = TextAnchor::UpperLeft;
  /// Breaks lines between words to keep them inside the box's width.
  bool wrap = true;
  /// Line distance as a multiple of the face's own.
  float lineSpacing = 1.0f;
  /// Equal when every field is.
  friend bool operator==(const TextLayoutSettings&, const TextLayoutSettings&) = default;
};

/// One glyph set in place: its quad in the box's pixel space (origin at the box's lower-left
/// corner, y up) and its place in the atlas image.
struct PlacedGlyph {
  /// Corners of the quad.
  Vec2 min{0.0f};
  Vec2 max{0.0f};
  /// The glyph in its atlas.
  const GlyphAtlas::Glyph* glyph = nullptr;
  /// The character, and the pen's place on the baseline where it was set.
  char32_t codepoint = 0;
  Vec2 pen{0.0f};
};

/// A text set into lines inside a box: glyph quads, lines and the ink's bounds.
class TextLayout {
 public:
  /// Sets utf8 text in a box of boxSize pixels with the glyphs of atlas. Lines break at '\n'
  /// and, with wrap, between words; text that does not fit overflows the box (never clipped).
  static TextLayout Build(GlyphAtlas& atlas, std::string_view utf8, const Vec2& boxSize,
                          const TextLayoutSettings& settings);

  /// Decodes UTF-8; a malformed sequence becomes U+FFFD.
  static std::u32string DecodeUtf8(std::string_view utf8);

  /// The glyphs with ink, in reading order.
  const std::vector<PlacedGlyph>& Glyphs() const { return _glyphs; }
  /// Number of lines.
  int LineCount() const { return _lineCount; }
  /// Width of the widest line, in pixels.
  float Width() const { return _width; }
  /// Height of the block of lines, in pixels.
  float Height() const { return _height; }
  /// The smallest rectangle that holds every glyph quad (empty at the origin for no ink).
  Rect InkBounds() const;

 private:
  std::vector<PlacedGlyph> _glyphs;
  int _lineCount = 0;
  float _width = 0.0f;
  float _height = 0.0f;
};

/// The last layout of one text, reused while the text, the atlas, the box and the settings stay
/// the same (a label that does not change is not set again every frame).
struct TextLayoutCache {
  /// The inputs of the kept layout, and the layout.
  std::string text;
  const GlyphAtlas* atlas = nullptr;
  Vec2 box{-1.0f};
  TextLayoutSettings settings;
  TextLayout layout;
  /// The layout for these inputs, from the cache or built now.
  const TextLayout& Get(GlyphAtlas& forAtlas, const std::string& forText, const Vec2& forBox,
                        const TextLayoutSettings& forSettings);
};

}  // namespace engine::ui
