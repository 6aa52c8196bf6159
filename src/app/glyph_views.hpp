#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// Colour of the blank cells of the enlarged grids; ink cells are black.
inline constexpr uint8_t kClearCellColour = 3;

// The top-left corner of the 8 x 8 enlarged cell of glyph pixel (x, y) in each grid.
struct GridCell {
  int16_t X = 0;
  int16_t Row = 0;
};
constexpr GridCell HeaderGridCell(int x, int y) {
  return GridCell{static_cast<int16_t>(146 + 8 * x), static_cast<int16_t>(366 + 8 * y)};
}
constexpr GridCell TextGridCell(int x, int y) {
  return GridCell{static_cast<int16_t>(334 + 8 * x), static_cast<int16_t>(302 + 8 * y)};
}

// Fills one enlarged cell (a Bar of 8 x 8 pixels).
void DrawGridCell(Editor& editor, GridCell cell, int16_t colourIndex);

// Both enlarged grids (ink black, clear cells in clearColour), then the code read-out.
void ShowGrids(Editor& editor, HeaderGlyph header, TextGlyph text, uint8_t code,
               uint8_t clearColour);
// Both glyphs at true size in the View box.
void ShowTrueSize(Editor& editor, HeaderGlyph header, TextGlyph text);
// The clipboard's glyphs at true size in the Copy box.
void ShowClipboard(Editor& editor);
// Both views of the current character's glyphs as the font image holds them: the grids with
// clear cells in colour 3, and the true-size view.
void RefreshViews(Editor& editor);
// Blanks both grid areas and the grid code read-out.
void ClearGlyphViews(Editor& editor);

}  // namespace kaldir
