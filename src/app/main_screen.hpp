#pragma once

#include <cstdint>

#include "app/editor.hpp"
#include "util/text.hpp"

namespace kaldir {

// Colours of the VGA's default palette, named for what the screen uses them for.
namespace colour {
inline constexpr int16_t kBlack = 0;
inline constexpr int16_t kCyan = 3;
inline constexpr int16_t kLightGrey = 7;
inline constexpr int16_t kDarkGrey = 8;
inline constexpr int16_t kLightCyan = 11;
inline constexpr int16_t kLightRed = 12;
inline constexpr int16_t kYellow = 14;
inline constexpr int16_t kWhite = 15;
}  // namespace colour

// The screen is laid out in rows counted from 1 at the top; the library counts y upward from
// the bottom line, so row r is y = 480 - r (screen line r - 1).
constexpr int16_t RowToY(int16_t row) { return static_cast<int16_t>(480 - row); }

// A text with its top at (x, row) in `foreground` on black, as every text of the main screen
// is drawn.
void DrawTextAt(Editor& editor, int16_t x, int16_t row, const Text& text, int16_t foreground);

// The double frame of the character table, light red when the keys act on the table.
void DrawTableFrame(Editor& editor, bool active);
// The double frame of one enlarged grid.
void DrawGridFrame(Editor& editor, bool active, Grid grid);
// Every fixed element of the main screen, in drawing order.
void DrawMainScreenElements(Editor& editor);

}  // namespace kaldir
