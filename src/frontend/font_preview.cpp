/*
 * Lays the text's glyphs out on a grid and writes them into one flat array, a picture row after
 * another. The grid is settled first, so the array gets its full size once and each character then
 * fills its own cell.
 */
#include "frontend/font_preview.hpp"

#include <algorithm>

namespace kaldir {

FontPreview DrawFontPreview(ConstFontImageBytes image, PreviewFont font, std::string_view pcText,
                            int maxColumns) {
  FontPreview preview;
  if (pcText.empty()) return preview;
  const bool header = font == PreviewFont::Header;
  const int glyphWidth = header ? kHeaderGlyphWidth : kTextGlyphWidth;
  const int glyphHeight = header ? kHeaderGlyphHeight : kTextGlyphHeight;
  const int count = static_cast<int>(pcText.size());
  // The early return keeps count at 1 or more, which std::clamp needs for its bounds. Ten
  // characters with maxColumns 4 give 4 columns and (10 + 3) / 4 = 3 rows.
  const int columns = std::clamp(maxColumns, 1, count);
  const int rows = (count + columns - 1) / columns;
  preview.Width = columns * glyphWidth;
  preview.Height = rows * glyphHeight;
  // Starting as paper leaves the unused cells of a short last row blank.
  preview.Ink.assign(static_cast<std::size_t>(preview.Width) * preview.Height, 0);
  for (int index = 0; index < count; ++index) {
    const auto code = static_cast<uint8_t>(pcText[static_cast<std::size_t>(index)]);
    const int left = (index % columns) * glyphWidth;
    const int top = (index / columns) * glyphHeight;
    const HeaderGlyph headerGlyph = header ? GetHeaderGlyph(image, code) : HeaderGlyph{};
    const TextGlyph textGlyph = header ? TextGlyph{} : GetTextGlyph(image, code);
    for (int y = 0; y < glyphHeight; ++y) {
      uint8_t* row = &preview.Ink[static_cast<std::size_t>(top + y) * preview.Width + left];
      for (int x = 0; x < glyphWidth; ++x) {
        row[x] = (header ? HeaderPixel(headerGlyph, x, y) : TextPixel(textGlyph, x, y)) ? 1 : 0;
      }
    }
  }
  return preview;
}

}  // namespace kaldir
