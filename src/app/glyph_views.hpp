#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// Both enlarged grids (ink black, clear cells in clearColour), then the code read-out.
void ShowGrids(Editor& editor, HeaderGlyph header, TextGlyph text, uint8_t code,
               uint8_t clearColour);
// Both glyphs at true size in the View box.
void ShowTrueSize(Editor& editor, HeaderGlyph header, TextGlyph text);
// The clipboard's glyphs at true size in the Copy box.
void ShowClipboard(Editor& editor);
// Blanks both grid areas and the grid code read-out.
void ClearGlyphViews(Editor& editor);

}  // namespace kaldir
