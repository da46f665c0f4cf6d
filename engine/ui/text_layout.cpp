/*
 * Turns UTF-8 text into positioned glyph quads inside a box. The text is decoded to code points,
 * cut into paragraphs at newlines, and each paragraph becomes one or more measured lines; a second
 * pass then walks the lines with a pen and sets the glyphs. Measuring and placing add up the same
 * advances and kerning, so the stored line widths agree with the pen's travel and can drive the
 * alignment. A one-entry cache keeps the last result and sets the text again only when an input
 * differs.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>

namespace engine::ui {
namespace {

struct Line {
  std::u32string text;
  float width = 0.0f;
};

// Kerning counts only between neighbours inside the run, so widths of separate words cannot simply
// be added; BreakParagraph measures each whole candidate line instead.
float MeasureRun(GlyphAtlas& atlas, const std::u32string& text) {
  float width = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    width += atlas.Get(text[i]).advance;
    if (i + 1 < text.size()) width += atlas.Kerning(text[i], text[i + 1]);
  }
  return width;
}

// Greedy breaking between words: a word that alone is wider than the box keeps a line to itself.
void BreakParagraph(GlyphAtlas& atlas, const std::u32string& paragraph, float maxWidth, bool wrap,
                    std::vector<Line>& lines) {
  if (!wrap || maxWidth <= 0.0f) {
    lines.push_back({paragraph, MeasureRun(atlas, paragraph)});
    return;
  }
  Line current;
  size_t start = 0;
  // The <= gives an empty paragraph one pass, so a blank line still becomes a Line and takes up
  // height.
  while (start <= paragraph.size()) {
    size_t end = paragraph.find(U' ', start);
    if (end == std::u32string::npos) end = paragraph.size();
    std::u32string word = paragraph.substr(start, end - start);
    std::u32string candidate = current.text.empty() ? word : current.text + U' ' + word;
    float width = MeasureRun(atlas, candidate);
    // With a width of 50, "aa bb" at 45 stays together; if adding "cc" makes 70, "aa bb" is pushed
    // and "cc" starts the next line. The space at the break is dropped.
    if (!current.text.empty() && width > maxWidth) {
      lines.push_back(current);
      current = {word, MeasureRun(atlas, word)};
    } else {
      current = {candidate, width};
    }
    start = end + 1;
  }
  // Pushed unconditionally, so each paragraph yields at least one line; the height computed in
  // Build relies on that.
  lines.push_back(current);
}

}  // namespace

std::u32string TextLayout::DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t code = 0;
    if (byte < 0x80) {
      code = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      extra = 1;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      extra = 2;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      extra = 3;
      code = byte & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // Tests the index of the last continuation byte, so a sequence cut off by the end of the input
    // counts as malformed.
    bool ok = i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static const char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) {
      ok = false;
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Skips just the one byte, so a good character right after a broken lead survives: E2 41
      // gives U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

TextLayout TextLayout::Build(GlyphAtlas& atlas, std::string_view utf8, const Vec2& boxSize,
                             const TextLayoutSettings& settings) {
  TextLayout layout;
  std::u32string text = DecodeUtf8(utf8);
  std::vector<Line> lines;
  size_t start = 0;
  // Runs once for empty text, and once more after a final newline: "a\n" makes two lines.
  while (start <= text.size()) {
    size_t end = text.find(U'\n', start);
    if (end == std::u32string::npos) end = text.size();
    BreakParagraph(atlas, text.substr(start, end - start), boxSize.x, settings.wrap, lines);
    start = end + 1;
  }

  const FontMetrics& metrics = atlas.Metrics();
  float lineHeight = metrics.lineHeight * settings.lineSpacing;
  float ascender = metrics.ascender;
  float descender = -metrics.descender;
  layout._lineCount = static_cast<int>(lines.size());
  // Line distance counts only between baselines: ascender 12, descender 4 and line height 20 make
  // 56 for three lines.
  layout._height = ascender + descender + lineHeight * static_cast<float>(lines.size() - 1);
  for (const Line& line : lines) layout._width = std::max(layout._width, line.width);

  // The block's top edge, y up from the box's bottom: flush with the top, centred or on the
  // bottom, by the alignment's row.
  float vertical = VerticalFraction(settings.alignment);
  // In a box 100 high, a block of 40 with a fraction of 0.5 gets its top at 70 and its bottom at
  // 30.
  float top = boxSize.y - (1.0f - vertical) * (boxSize.y - layout._height);
  float horizontal = HorizontalFraction(settings.alignment);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    float baseline = top - ascender - lineHeight * static_cast<float>(i);
    // A line wider than the box makes this difference negative, so the overflow is shared out by
    // the alignment too.
    float pen = (boxSize.x - line.width) * horizontal;
    for (size_t k = 0; k < line.text.size(); ++k) {
      const GlyphAtlas::Glyph& glyph = atlas.Get(line.text[k]);
      // Glyphs without ink, such as spaces, get no quad but still move the pen below.
      if (glyph.width > 0 && glyph.height > 0) {
        PlacedGlyph placed;
        placed.min = {pen + static_cast<float>(glyph.bearingX),
                      baseline + static_cast<float>(glyph.bearingY - glyph.height)};
        placed.max =
            placed.min + Vec2(static_cast<float>(glyph.width), static_cast<float>(glyph.height));
        placed.glyph = &glyph;
        placed.codepoint = line.text[k];
        placed.pen = {pen, baseline};
        layout._glyphs.push_back(placed);
      }
      pen += glyph.advance;
      if (k + 1 < line.text.size()) pen += atlas.Kerning(line.text[k], line.text[k + 1]);
    }
  }
  return layout;
}

const TextLayout& TextLayoutCache::Get(GlyphAtlas& forAtlas, const std::string& forText,
                                       const Vec2& forBox, const TextLayoutSettings& forSettings) {
  // The atlas is compared by address and starts as nullptr, so the first call builds. The returned
  // reference is to the member that the next rebuild overwrites.
  if (atlas != &forAtlas || box != forBox || !(settings == forSettings) || text != forText) {
    layout = TextLayout::Build(forAtlas, forText, forBox, forSettings);
    atlas = &forAtlas;
    box = forBox;
    settings = forSettings;
    text = forText;
  }
  return layout;
}

Rect TextLayout::InkBounds() const {
  if (_glyphs.empty()) return {};
  // Starts from a real glyph, since starting at zero would pull the origin into the bounds.
  Vec2 low = _glyphs.front().min;
  Vec2 high = _glyphs.front().max;
  for (const PlacedGlyph& glyph : _glyphs) {
    low = glm::min(low, glyph.min);
    high = glm::max(high, glyph.max);
  }
  return Rect::FromMinMax(low, high);
}

}  // namespace engine::ui
