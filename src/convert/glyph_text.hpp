#pragma once

#include <cstdint>
#include <string>

#include "convert/font_cells.hpp"

// Glyphs as text, the way `show` and `diff` print them.
namespace kaldir {

// "Text 65 (0x41) A": the font, the code in decimal and hexadecimal, and its character (none
// for 0x00).
std::string GlyphTitle(FontKind kind, uint8_t code);

// Row y of a glyph, two columns a pixel: "██" ink, "· " blank.
std::string GlyphRow(ConstFontImageBytes image, FontKind kind, uint8_t code, int y);

// The code's character where it shows as itself, else "0xNN" (for 0x00, the space and the
// no-break space): how a report names a glyph.
std::string GlyphLabel(uint8_t code);

}  // namespace kaldir
