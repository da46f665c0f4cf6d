/*
 * Turns text into glyph quads, for a label component or a direct EmitText call. Emit finds the
 * face, works out the colours and passes its own layout cache along. EmitText measures the
 * on-screen scale, picks a raster size and its atlas, and lays the text out in atlas pixels.
 * EmitGlyphs then takes each glyph to local units and to the screen, first for the outline if
 * there is one, then for the letters.
 */
#include "engine/ui/text_label.h"

#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"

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
      .Field("outlineWidth", &TextLabel::_outlineWidth);
}

int TextLabel::RasterSize(float screenPixels) {
  int exact = static_cast<int>(std::lround(screenPixels));
  if (exact <= 48) return std::max(exact, 1);
  // Adding 2 before dividing rounds to the nearest multiple of 4: 49 gives 48, 50 gives 52, and
  // 300 is cut to 256.
  return std::min(256, ((exact + 2) / 4) * 4);
}

void TextLabel::Emit(UIDrawContext& context, const Mat4& toScreen, const Rect& localRect) {
  if (_text.empty() || context.fonts == nullptr) return;
  Font* font = context.fonts->Find(_bold ? kBoldFont : kRegularFont);
  if (font == nullptr) return;
  TextLayoutSettings settings{_alignment, _wrap, _lineSpacing};
  engine::Color color = EffectiveColor();
  color.a *= context.alpha;
  engine::Color outline = _outlineColor;
  // The outline takes only the tint's alpha, so it fades with the letters but keeps its own
  // colour.
  outline.a *= _tint.a * context.alpha;
  EmitText(context.mesh, *font, _text, _fontSize, settings, toScreen, localRect, color,
           _outline ? &outline : nullptr, _outlineWidth, &_layout);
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

}  // namespace engine::ui
