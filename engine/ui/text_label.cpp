#include "engine/ui/text_label.h"

#include "engine/core/scene_object.h"
#include "engine/data/field_codec.h"
#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/ui_rect.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// Adds one quad per glyph of layout; with an outline radius (pixels), the glyphs' outlines.
void EmitGlyphs(UIMesh& mesh, GlyphAtlas& atlas, const TextLayout& layout, const Mat4& toScreen,
                const Rect& localRect, float localPerPixel, int outline, bool snap,
                const engine::Color& color) {
  UIQuad quad;
  quad.color = color;
  quad.shade = UIShade::Coverage;
  quad.texture = {UITextureKind::Atlas, &atlas};
  for (const PlacedGlyph& placed : layout.Glyphs()) {
    const GlyphAtlas::Glyph& glyph =
        outline > 0 ? atlas.GetOutline(placed.codepoint, outline) : *placed.glyph;
    if (glyph.width <= 0 || glyph.height <= 0) continue;
    // The glyph's box from the pen, in the layout's pixels, then in local units.
    Vec2 low = placed.pen + Vec2(static_cast<float>(glyph.bearingX),
                                 static_cast<float>(glyph.bearingY - glyph.height));
    Vec2 high = low + Vec2(static_cast<float>(glyph.width), static_cast<float>(glyph.height));
    Rect local = Rect::FromMinMax(localRect.Min() + low * localPerPixel,
                                  localRect.Min() + high * localPerPixel);
    if (snap) {
      // Whole pixels keep the letters as sharp as the rasteriser drew them.
      Vec2 origin = glm::round(Vec2(toScreen * Vec4(local.Min(), 0.0f, 1.0f)));
      // The size comes from the glyph, not from transformed corners, so one texel covers exactly
      // one pixel.
      Vec2 size(static_cast<float>(glyph.width), static_cast<float>(glyph.height));
      quad.corners = {origin, origin + Vec2(size.x, 0.0f), origin + size,
                      origin + Vec2(0.0f, size.y)};
    } else {
      quad.corners = ToScreen(toScreen, local);
    }
    // These are texels, not fractions of the image, so they still hold if a later glyph makes the
    // atlas grow.
    quad.uvTopLeft = {static_cast<float>(glyph.x), static_cast<float>(glyph.y)};
    quad.uvBottomRight = {static_cast<float>(glyph.x + glyph.width),
                          static_cast<float>(glyph.y + glyph.height)};
    mesh.Add(quad);
  }
}

// The ink of text set at size in a local box of boxSize, drawn at scale pixels a local unit:
// the ink and the box in the layout's pixels, and how many local units one of those pixels is.
struct MeasuredInk {
  Rect ink;
  Vec2 box;
  float localPerPixel = 0.0f;
};

MeasuredInk MeasureInk(Font& font, const std::string& text, float size, float scale,
                       const Vec2& boxSize, const TextLayoutSettings& settings) {
  const int rasterSize = TextLabel::RasterSize(size * scale);
  MeasuredInk measured;
  measured.localPerPixel = size / static_cast<float>(rasterSize);
  measured.box = boxSize / measured.localPerPixel;
  measured.ink =
      TextLayout::Build(font.AtlasFor(rasterSize), text, measured.box, settings).InkBounds();
  return measured;
}

}  // namespace

void TextLabel::DeclareFields(data::FieldBuilder<TextLabel>& f) {
  f.Field<engine::Color>("color", &TextLabel::_color)
      .Field<bool>("raycastTarget", &TextLabel::_raycastTarget)
      .Field("text", &TextLabel::_text)
      .Field("fontSize", &TextLabel::_fontSize)
      .Field("alignment", &TextLabel::_alignment)
      .Field("bold", &TextLabel::_bold)
      .Field("wrap", &TextLabel::_wrap)
      .Field("lineSpacing", &TextLabel::_lineSpacing)
      .Field("outline", &TextLabel::_outline)
      .Field("outlineColor", &TextLabel::_outlineColor)
      .Field("outlineWidth", &TextLabel::_outlineWidth)
      .Field("bestFit", &TextLabel::_bestFit)
      .Field("minFontSize", &TextLabel::_minFontSize);
}

int TextLabel::RasterSize(float screenPixels) {
  int exact = static_cast<int>(std::lround(screenPixels));
  if (exact <= 48) return std::max(exact, 1);
  // Adding 2 before dividing rounds to the nearest multiple of 4: 49 gives 48, 50 gives 52, and
  // 300 is cut to 256.
  return std::min(256, ((exact + 2) / 4) * 4);
}

float TextLabel::DrawnFontSize(Font& font, const Mat4& toScreen, const Rect& localRect) {
  if (!_bestFit || _text.empty()) return _fontSize;
  const float scale = glm::length(Vec3(toScreen[1]));
  const TextLayoutSettings settings{_alignment, _wrap, _lineSpacing};
  const Vec2 box(localRect.width, localRect.height);
  if (_fit.text != _text || _fit.fontSize != _fontSize || _fit.minFontSize != _minFontSize ||
      _fit.scale != scale || _fit.box != box || !(_fit.settings == settings) ||
      _fit.font != &font) {
    _fit = FitCache{
        _text,        _fontSize,
        _minFontSize, scale,
        box,          settings,
        &font,        FitFontSize(font, _text, _fontSize, _minFontSize, settings, scale, box)};
  }
  return _fit.fitted;
}

std::optional<Rect> TextLabel::LocalInkRect(FontLibrary& fonts) {
  Font* font = fonts.Find(_bold ? kBoldFont : kRegularFont);
  std::optional<Rect> local = LocalRectOf(GetSceneObject());
  if (font == nullptr || !local || _text.empty()) return std::nullopt;
  SyncLayout(GetSceneObject());
  const Mat4 toScreen = GetTransform().LocalToWorldMatrix();
  const float size = DrawnFontSize(*font, toScreen, *local);
  const float scale = glm::length(Vec3(toScreen[1]));
  if (size <= 0.0f || scale <= 0.0f || !std::isfinite(scale)) return std::nullopt;
  const TextLayoutSettings settings{_alignment, _wrap, _lineSpacing};
  const MeasuredInk measured =
      MeasureInk(*font, _text, size, scale, Vec2(local->width, local->height), settings);
  return Rect::FromMinMax(local->Min() + measured.ink.Min() * measured.localPerPixel,
                          local->Min() + measured.ink.Max() * measured.localPerPixel);
}

void TextLabel::Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) {
  if (_text.empty() || context.fonts == nullptr) return;
  Font* font = context.fonts->Find(_bold ? kBoldFont : kRegularFont);
  if (font == nullptr) return;
  TextLayoutSettings settings{_alignment, _wrap, _lineSpacing};
  engine::Color color = EffectiveColor();
  color.a *= context.alpha;
  engine::Color outline = _outlineColor;
  outline.a *= _tint.a * context.alpha;
  EmitText(context.mesh, *font, _text, DrawnFontSize(*font, toScreen, localRect), settings,
           toScreen, localRect, color, _outline ? &outline : nullptr, _outlineWidth, &_layout);
}

void EmitText(UIMesh& mesh, Font& font, const std::string& text, float fontSize,
              const TextLayoutSettings& settings, const Mat4& toScreen, const Rect& localRect,
              const engine::Color& color, const engine::Color* outlineColor, float outlineWidth,
              TextLayoutCache* cache) {
  if (text.empty() || fontSize <= 0.0f) return;
  // How many pixels one local unit covers on screen, along the text's up axis.
  float scale = glm::length(Vec3(toScreen[1]));
  if (scale <= 0.0f || !std::isfinite(scale)) return;
  float screenPixels = fontSize * scale;
  int rasterSize = TextLabel::RasterSize(screenPixels);
  GlyphAtlas& atlas = font.AtlasFor(rasterSize);
  // Dividing by the raster size absorbs its rounding: size 24 at scale 2.1 wants 50.4 pixels, gets
  // 52, and each texel then covers about 0.97 of a pixel.
  float localPerPixel = fontSize / static_cast<float>(rasterSize);
  Vec2 box = Vec2(localRect.width, localRect.height) / localPerPixel;
  TextLayout built;
  // Without a cache the layout lives in built, which outlasts both passes below.
  const TextLayout& layout = cache ? cache->Get(atlas, text, box, settings)
                                   : (built = TextLayout::Build(atlas, text, box, settings));
  // glm indexes columns first, so zeros here mean no rotation or skew, and the positive diagonal
  // rules out mirroring.
  bool axisAligned = toScreen[0][1] == 0.0f && toScreen[1][0] == 0.0f && toScreen[0][0] > 0.0f &&
                     toScreen[1][1] > 0.0f;
  // Size 24 at scale 2 wants exactly 48 pixels and snaps; at scale 2.1 it does not.
  bool snap = axisAligned && std::fabs(screenPixels - static_cast<float>(rasterSize)) < 0.01f &&
              std::fabs(toScreen[0][0] - toScreen[1][1]) < 1e-4f * toScreen[1][1];
  // The width becomes whole atlas pixels: 2 units at size 24, rasterised at 48, give a radius of
  // 4.
  if (outlineColor != nullptr && outlineColor->a > 0.0f && outlineWidth > 0.0f) {
    // The outline is the letter grown by a stroke, drawn under it: one quad a letter.
    int radius = std::clamp(static_cast<int>(std::lround(outlineWidth / localPerPixel)), 1, 16);
    EmitGlyphs(mesh, atlas, layout, toScreen, localRect, localPerPixel, radius, snap,
               *outlineColor);
  }
  // Radius 0 selects the letters themselves, added last so they lie over the outline.
  EmitGlyphs(mesh, atlas, layout, toScreen, localRect, localPerPixel, 0, snap, color);
}

float FitFontSize(Font& font, const std::string& text, float fontSize, float minFontSize,
                  const TextLayoutSettings& settings, float scale, const Vec2& boxSize) {
  if (text.empty() || fontSize <= 0.0f || scale <= 0.0f || !std::isfinite(scale)) return fontSize;
  const float floor = std::clamp(minFontSize, 0.0f, fontSize);
  // How much the letters at a size overflow the box: 1 or less fits.
  const auto overflow = [&](float size) {
    const MeasuredInk measured = MeasureInk(font, text, size, scale, boxSize, settings);
    const Rect& ink = measured.ink;
    const Vec2& box = measured.box;
    const bool fits =
        ink.x >= 0.0f && ink.y >= 0.0f && ink.x + ink.width <= box.x && ink.y + ink.height <= box.y;
    if (fits) return 1.0f;
    const float wide = box.x > 0.0f ? ink.width / box.x : 2.0f;
    const float high = box.y > 0.0f ? ink.height / box.y : 2.0f;
    return std::max({wide, high, 1.01f});
  };
  float size = fontSize;
  float tooBig = -1.0f;
  // Letters scale with the size almost in proportion, so a few rounds find a size that fits;
  // the raster sizes' rounding, kerning and new line breaks are what a short search then takes
  // up, so the text is as large as the box allows.
  for (int round = 0; round < 8; ++round) {
    const float over = overflow(size);
    if (over <= 1.0f) break;
    if (size <= floor) return floor;
    tooBig = size;
    size = std::max(floor, size / over * 0.97f);
  }
  if (tooBig < 0.0f) return size;
  // Still over after every round (a text that breaks into ever more lines): the floor it is.
  if (overflow(size) > 1.0f) return floor;
  float fits = size;
  for (int step = 0; step < 5 && tooBig - fits > 0.5f; ++step) {
    const float middle = 0.5f * (fits + tooBig);
    if (overflow(middle) <= 1.0f) {
      fits = middle;
    } else {
      tooBig = middle;
    }
  }
  return fits;
}

}  // namespace engine::ui
