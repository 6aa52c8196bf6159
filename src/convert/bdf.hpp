#pragma once

#include <string>
#include <string_view>

#include "convert/font_cells.hpp"
#include "convert/source_font.hpp"

namespace kaldir {

// One font of the font file as an X11 BDF 2.1 font with a Unicode (ISO 10646) encoding: every
// code is one glyph of the full cell, its ENCODING the code page 865 character's code point.
// `fontName` becomes the family name (characters an XLFD name cannot hold are left out).
std::string WriteBdf(ConstFontImageBytes image, FontKind kind, std::string_view fontName);

// Reads a BDF 2.x font. Glyphs carry their ENCODING as their code, and the character it stands
// for when the font names a character set kaldir-font knows (CHARSET_REGISTRY and
// CHARSET_ENCODING); they are placed by bounding box and baseline. Only the glyphs that can win
// a code under `match` are kept.
Result<SourceFont, InputError> ReadBdf(std::string_view text,
                                       GlyphMatch match = GlyphMatch::ByCharacter);

}  // namespace kaldir
