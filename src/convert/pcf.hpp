#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "convert/source_font.hpp"

namespace kaldir {

// Reads an X11 PCF font (not compressed): its properties (the character set, the ascent and
// descent), metrics, bitmaps in any byte order, bit order, padding and scan unit, and its
// encodings. Glyphs are matched to codes as BDF glyphs are: by their Unicode character when
// the character set is ISO 10646 or ISO 8859-1, by their code otherwise; they are placed by
// their bearings and the baseline. Every count, offset and size is checked against the file
// before it is used, and a fault names the byte it lies at.
std::variant<SourceFont, InputError> ReadPcf(std::span<const uint8_t> bytes);

}  // namespace kaldir
