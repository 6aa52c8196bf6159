#pragma once

#include <cstdint>
#include <span>

#include "app/editor.hpp"
#include "app/key_commands.hpp"

namespace kaldir {

// The modal glyph editor for one character: Enter stores the edit, Esc discards it.
void EditGlyph(Editor& editor, uint8_t code);
// Repaints the old cell from the glyph and draws the cursor ring on the new one.
void RedrawHeaderCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                      uint8_t clearColour, HeaderGlyph glyph);
void RedrawTextCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                    uint8_t clearColour, TextGlyph glyph);

// One call of the editor as its commands see it: the character edited, the cursor, and
// whether the edit is over (Enter) or thrown away (Esc).
struct EditSession {
  Editor& Ed;
  uint8_t Code = 0;
  EditCursor Cursor{};
  bool Done = false;
  bool Aborted = false;
};
// The editor's commands, one row per key; keys without a row are ignored.
std::span<const KeyCommand<EditSession>> EditCommands();

}  // namespace kaldir
