#pragma once

#include <cstdint>

#include "app/editor.hpp"

namespace kaldir {

// The screen is laid out in rows counted from 1 at the top; the library counts y upward from
// the bottom line, so row r is y = 480 - r (screen line r - 1).
constexpr int16_t RowToY(int16_t row) { return static_cast<int16_t>(480 - row); }

// The double frame of the character table, light red when the keys act on the table.
void DrawTableFrame(Editor& editor, bool active);
// The double frame of one enlarged grid (kHeaderGrid or kTextGrid).
void DrawGridFrame(Editor& editor, bool active, uint8_t grid);
// Every fixed element of the main screen, in drawing order.
void DrawMainScreenElements(Editor& editor);

}  // namespace kaldir
