#pragma once

#include <string>
#include <string_view>

#include "convert/font_cells.hpp"
#include "convert/source_font.hpp"

namespace kaldir {

// The per-glyph property that carries a glyph's undrawn bits: one hexadecimal digit per row.
inline constexpr std::string_view kYaffUndrawnKey = "kaldir-undrawn";
// The font property that names the font of the font file a yaff file came from.
inline constexpr std::string_view kYaffFontKey = "kaldir-font";

// One font of the font file as a yaff file: every code, labelled with its code and its code
// page 865 character, and the undrawn bits of a row as a glyph property wherever they are set.
// `fontName` names the font in the file's properties.
std::string WriteYaff(ConstFontImageBytes image, FontKind kind, std::string_view fontName);

// Reads a yaff file. Glyphs keep the size they are drawn in and sit at the cell's top left. A
// glyph's character labels say which characters it is; a glyph with only code labels gets the
// character its code has in the `encoding` the properties before the glyphs name, if one
// kaldir-font knows, and goes by its position otherwise.
Result<SourceFont, InputError> ReadYaff(std::string_view text,
                                        GlyphMatch match = GlyphMatch::ByCharacter);

}  // namespace kaldir
