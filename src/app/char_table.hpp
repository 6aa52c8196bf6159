#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// Where code k's character stands in the table: 8 rows of 32 cells, 16 pixels across and 10
// rows down.
struct TableCell {
  int16_t X = 0;
  int16_t Row = 0;
};
constexpr TableCell CellOfCode(uint8_t code) {
  return TableCell{static_cast<int16_t>(68 + 16 * (code % 32)),
                   static_cast<int16_t>(98 + 10 * (code / 32))};
}

// Draws code k's character in its table cell, on black.
void DrawTableChar(Editor& editor, uint8_t code, int16_t foreground);

// Moves the table's highlight from one code to another and shows the new code; in browse mode
// also the new character's glyphs. Does not change CurrentChar.
void MoveSelection(Editor& editor, uint8_t oldCode, uint8_t newCode);

}  // namespace kaldir
