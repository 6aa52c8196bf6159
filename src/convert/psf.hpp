#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "convert/font_cells.hpp"
#include "convert/source_font.hpp"

namespace kaldir {

// One font of the font file as a PSF 2 font of 256 glyphs with a Unicode table: glyph c is
// code c, mapped to its code page 865 character. The undrawn bits are left clear.
std::vector<uint8_t> WritePsf2(ConstFontImageBytes image, FontKind kind);

// Reads a PSF 1 or PSF 2 font (not compressed), naming which in the font's FormatLabel. Every
// glyph's position is its code; with a Unicode table it carries its characters as well, and a
// glyph the table gives none goes by its position.
Result<SourceFont, InputError> ReadPsf(std::span<const uint8_t> bytes,
                                       GlyphMatch match = GlyphMatch::ByCharacter);

bool IsGzip(std::span<const uint8_t> bytes);
// Uncompresses a gzip file, refusing more than `limit` bytes of content.
Result<std::vector<uint8_t>, InputError> Gunzip(std::span<const uint8_t> bytes, std::size_t limit);

}  // namespace kaldir
