#pragma once

#include <cstdint>
#include <span>

#include "app/edit_history.hpp"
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

// The cursor's pixel column and row inside the active glyph.
struct EditCursor {
  uint8_t X = 0;
  uint8_t Y = 0;
};

// What one undoable change of the EditBuffer changed: the pixel under the cursor (a toggle), or
// whole glyphs (Inverse, Wipe, Recall). The grid is the one active at the change.
struct BufferStep {
  bool Pixel = false;
  Grid OnGrid = Grid::Header;
  EditCursor At{};
};

// One call of the editor as its commands see it: the character edited, the cursor, whether the
// edit is over (Enter) or thrown away (Esc), and the changes made to the EditBuffer so far, for
// Ctrl+Z and Ctrl+Y.
struct EditSession {
  Editor& Ed;
  uint8_t Code = 0;
  EditCursor Cursor{};
  bool Done = false;
  bool Aborted = false;
  EditHistory<BufferStep> History{};
};
// The editor's commands, one row per key; keys without a row are ignored.
std::span<const KeyCommand<EditSession>> EditCommands();

}  // namespace kaldir
