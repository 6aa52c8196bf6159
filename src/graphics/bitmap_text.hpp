#pragma once

#include <array>
#include <cstdint>

#include "graphics/graph_driver.hpp"
#include "util/text.hpp"

namespace kaldir {

// The built-in 8 x 8 font: 256 glyphs of 8 rows, the PC character set (code page 437 with
// ø at 0x9B and Ø at 0x9D). Bit 7 of a row byte is the leftmost pixel.
extern const std::array<uint8_t, 2048> BuiltinFont;

// Colour value of a text pixel that is not drawn at all.
inline constexpr int16_t kNoDraw = -2;

// FontBase = BuiltinFont, FontHeight = 8.
void SetDefaultFont(Graph& graph);
// Draws the text with the top row of its glyphs at y and its first glyph's left edge at x.
void OutTextXY(Graph& graph, int16_t x, int16_t y, const Text& text, int16_t background,
               int16_t foreground);
// Draws the text with every font pixel a w x h block (one Bar call each).
void OutTextScaled(Graph& graph, int16_t x, int16_t y, const Text& text, int16_t background,
                   int16_t foreground, int16_t w, int16_t h);
// Slot 6: the text at a character cell counted from (1, 1) at the top left.
void GenericOutTextCell(Graph& graph, int16_t column, int16_t row, const Text& text,
                        int16_t background, int16_t foreground);

}  // namespace kaldir
