#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "convert/font_cells.hpp"
#include "convert/source_font.hpp"

namespace kaldir {

// Reads an X11 PCF font (not compressed): its properties (the character set, the ascent and
// descent), metrics, bitmaps in any byte order, bit order, padding and scan unit, and its
// encodings. Glyphs are matched to codes as BDF glyphs are (see ReadBdf) and placed by their
// bearings and the baseline. Every count, offset and size is checked against the file before
// it is used, and a fault names the byte it lies at.
Result<SourceFont, InputError> ReadPcf(std::span<const uint8_t> bytes,
                                       GlyphMatch match = GlyphMatch::ByCharacter);

// One font of the font file as a PCF font, with the tables and properties bdftopcf makes of the
// BDF font WriteBdf writes (in bdftopcf's default format: most significant byte and bit first,
// rows padded to 4 bytes), so that the X server, FreeType and fonttosfnt take it as they take
// bdftopcf's. The undrawn bits are left clear.
std::vector<uint8_t> WritePcf(ConstFontImageBytes image, FontKind kind, std::string_view fontName);

}  // namespace kaldir
