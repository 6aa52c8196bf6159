#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// Moves the table's highlight from one code to another and shows the new code; in browse mode
// also the new character's glyphs. Does not change CurrentChar.
void MoveSelection(Editor& editor, uint8_t oldCode, uint8_t newCode);

}  // namespace kaldir
