#include "app/line_input.hpp"

#include <cstdint>

#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/graph_driver.hpp"

namespace kaldir {
namespace {

constexpr uint8_t kFirstPrintable = 32;

// Draws `text` starting at cell `cell` (counted from 1) of the field.
void DrawAtCell(Editor& editor, uint8_t x, uint8_t row, uint16_t cell, const Text& text,
                uint8_t background, uint8_t foreground) {
  const auto cellX = static_cast<int16_t>(x + 8 * (cell - 1));
  OutTextXY(editor.G, cellX, RowToY(row), text, background, foreground);
}

}  // namespace

Text LineInput(Editor& editor, uint8_t x, uint8_t row, uint8_t width, uint8_t background,
               uint8_t foreground, Text initial, bool& aborted) {
  aborted = false;
  bool done = false;

  // The working text holds the initial text and, behind it, a fill character in every free
  // cell, so that pos - 1 characters of it are always the text entered so far.
  Text working = initial;
  uint16_t pos = static_cast<uint16_t>(initial.Length() + 1);
  while (working.Length() < width) working.Append(kFieldFillChar);
  DrawAtCell(editor, x, row, 1, working.Left(width), background, foreground);

  while (!done) {
    // Only the character counts: extended keys have character 0 and are ignored.
    const uint8_t character = editor.Dos.ReadKeyPair().Character;
    if (character == key::kEsc) {
      aborted = true;
      done = true;
    } else if (character == key::kEnter) {
      done = true;
    } else if (character == key::kBackspace) {
      if (pos > 1) {
        --pos;
        working.Set(pos - 1, kFieldFillChar);
        DrawAtCell(editor, x, row, pos, Text::OfChar(kFieldFillChar), background, foreground);
      }
    } else if (character >= kFirstPrintable) {
      // The last cell stays free: a character is taken only while pos < width.
      if (pos < width) {
        working.Set(pos - 1, character);
        DrawAtCell(editor, x, row, pos, Text::OfChar(character), background, foreground);
        ++pos;
      }
    }
  }

  if (aborted) return initial;
  return working.Left(pos - 1);
}

}  // namespace kaldir
