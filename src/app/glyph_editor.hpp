#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// The modal glyph editor for one character: Enter stores the edit, Esc discards it.
void EditGlyph(Editor& editor, uint8_t code);
// Repaints the old cell from the glyph and draws the cursor ring on the new one.
void RedrawHeaderCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                      uint8_t clearColour, HeaderGlyph glyph);
void RedrawTextCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                    uint8_t clearColour, TextGlyph glyph);

}  // namespace kaldir
