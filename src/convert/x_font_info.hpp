#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/font_cells.hpp"

// What the X font formats (BDF and PCF) say of one font of the font file besides its glyphs:
// its name, its properties, and each glyph's name, encoding and widths.
namespace kaldir {

struct XFontProperty {
  std::string Name;
  std::variant<std::string, int32_t> Value;
};

struct XFontInfo {
  std::string
      FontName;  // the XLFD name, "-KALDIR-MY Text-Medium-R-Normal--16-160-75-75-C-200-ISO10646-1"
  int PixelSize = 0;
  int Descent = 0;
  // Scalable width in thousandths of the point size.
  int ScalableWidth = 0;
  // FONT_ASCENT, FONT_DESCENT and DEFAULT_CHAR among them, in the order BDF lists them.
  std::vector<XFontProperty> Properties;
};

inline constexpr int kXResolution = 75;
inline constexpr int32_t kXDefaultChar = 32;

// `fontName` becomes the family name, without the characters an XLFD name cannot hold.
XFontInfo XFontInfoOf(FontKind kind, std::string_view fontName);

// The glyph name of a code: "uni263A" for ☺.
std::string XGlyphName(uint8_t code);

}  // namespace kaldir
