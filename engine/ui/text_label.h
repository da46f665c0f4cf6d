#pragma once

#include "engine/data/field_codec.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_anchor.h"
#include "engine/ui/text_layout.h"

#include <optional>
#include <string>

namespace engine::ui {

class Font;
class FontLibrary;

/// Text set in its rectangle: font size in the rectangle's units, colour, alignment, regular or
/// bold DejaVu Sans, line wrapping, and an optional outline drawn around the letters. Drawn from
/// glyphs rasterised at the size they take on screen, so it stays crisp at any canvas scale.
/// Text does not catch the pointer unless raycastTarget is set.
class TextLabel : public Graphic {
 public:
  /// A label that lets the pointer through.
  TextLabel() { _raycastTarget = false; }

  /// Binds the fields scene files may set.
  static void DeclareFields(data::FieldBuilder<TextLabel>& f);

  /// The text, UTF-8; '\n' breaks a line.
  const std::string& Text() const { return _text; }
  /// Sets the text.
  void SetText(std::string text) { _text = std::move(text); }
  /// Font size in the rectangle's units (reference units below a canvas).
  float FontSize() const { return _fontSize; }
  /// Sets the font size.
  void SetFontSize(float size) { _fontSize = size; }
  /// Where the text sits in the rectangle.
  TextAnchor Alignment() const { return _alignment; }
  /// Sets the alignment.
  void SetAlignment(TextAnchor alignment) { _alignment = alignment; }
  /// Bold face instead of the regular one.
  bool Bold() const { return _bold; }
  /// Sets the face.
  void SetBold(bool bold) { _bold = bold; }
  /// Whether lines break between words to fit the width.
  bool Wrap() const { return _wrap; }
  /// Sets wrapping.
  void SetWrap(bool wrap) { _wrap = wrap; }
  /// Line distance as a multiple of the face's own.
  float LineSpacing() const { return _lineSpacing; }
  /// Sets the line spacing.
  void SetLineSpacing(float spacing) { _lineSpacing = spacing; }
  /// Whether an outline is drawn, its colour and its width in the rectangle's units.
  bool Outline() const { return _outline; }
  /// Turns the outline on or off.
  void SetOutline(bool outline) { _outline = outline; }
  /// The outline's colour.
  const engine::Color& OutlineColor() const { return _outlineColor; }
  /// Sets the outline's colour.
  void SetOutlineColor(const engine::Color& color) { _outlineColor = color; }
  /// The outline's width in the rectangle's units.
  float OutlineWidth() const { return _outlineWidth; }
  /// Sets the outline's width.
  void SetOutlineWidth(float width) { _outlineWidth = width; }

  /// Whether the text shrinks (down to minFontSize) until its letters fit inside the rectangle.
  bool BestFit() const { return _bestFit; }
  /// Turns shrink-to-fit on or off.
  void SetBestFit(bool fit) { _bestFit = fit; }
  /// The smallest size shrink-to-fit goes down to, in the rectangle's units.
  float MinFontSize() const { return _minFontSize; }
  /// Sets the smallest size shrink-to-fit goes down to.
  void SetMinFontSize(float size) { _minFontSize = size; }

  /// The size the text is drawn at through toScreen in a local rectangle: the font size, or with
  /// shrink-to-fit the largest size down to minFontSize at which the letters fit.
  float DrawnFontSize(Font& font, const Mat4& toScreen, const Rect& localRect);
  /// Where the letters' ink lands in the label's own local space as it is drawn on the current
  /// screen; nullopt without text, a face or a rectangle.
  std::optional<Rect> LocalInkRect(FontLibrary& fonts);

  /// Adds the glyph quads (outline first, then the letters).
  void Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) override;

  /// The pixel size glyphs are rasterised at for a wanted on-screen size: exact up to 48 pixels,
  /// then in steps of 4 so that a growing or shrinking label does not rasterise every size, and
  /// at most 256 (larger text is drawn from the 256-pixel glyphs, scaled).
  static int RasterSize(float screenPixels);

  /// Face names of the two styles.
  static constexpr const char* kRegularFont = "DejaVuSans";
  static constexpr const char* kBoldFont = "DejaVuSans-Bold";

 private:
  std::string _text;
  float _fontSize = 48.0f;
  TextAnchor _alignment = TextAnchor::MiddleCenter;
  bool _bold = false;
  bool _wrap = true;
  float _lineSpacing = 1.0f;
  bool _outline = false;
  engine::Color _outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  float _outlineWidth = 2.0f;
  bool _bestFit = false;
  float _minFontSize = 8.0f;
  TextLayoutCache _layout;
  // The last shrink-to-fit answer and what it was found for, so a label that does not change
  // is not measured again every frame.
  struct FitCache {
    std::string text;
    float fontSize = -1.0f;
    float minFontSize = -1.0f;
    float scale = -1.0f;
    Vec2 box{-1.0f};
    TextLayoutSettings settings;
    const Font* font = nullptr;
    float fitted = 0.0f;
  } _fit;
};

/// The largest size from fontSize down to minFontSize at which text's letters, drawn through a
/// matrix of scale pixels a local unit, lie inside a local box of boxSize; minFontSize when even
/// that overflows.
float FitFontSize(Font& font, const std::string& text, float fontSize, float minFontSize,
                  const TextLayoutSettings& settings, float scale, const Vec2& boxSize);

/// Adds the quads of a text set in a local rectangle. fontSize is in local units; toScreen maps
/// local units to pixels. Axis-aligned text at its exact raster size is snapped to whole pixels.
/// With a cache, the layout of the last call is reused when nothing it depends on changed.
void EmitText(UIMesh& mesh, Font& font, const std::string& text, float fontSize,
              const TextLayoutSettings& settings, const Mat4& toScreen, const Rect& localRect,
              const engine::Color& color, const engine::Color* outlineColor, float outlineWidth,
              TextLayoutCache* cache = nullptr);

}  // namespace engine::ui
