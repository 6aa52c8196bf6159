/*
 * Builds the descriptive data of an X bitmap font from a font kind's cell shape and a given name.
 * XFontInfoOf works out the metrics first and then writes the same numbers twice, into the XLFD
 * name and into the property list, so the two have to change together. XGlyphName derives a
 * glyph's name from the character its code stands for.
 */
#include "convert/x_font_info.hpp"

#include <cctype>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

// Letters, digits and blanks: what an XLFD field and a BDF string can hold without quoting.
std::string XlfdSafe(std::string_view name) {
  // The hyphen is among the dropped characters, since it separates the fields of an XLFD name:
  // "MY-Text" becomes "MYText".
  std::string safe;
  for (char ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == ' ' || ch == '_') {
      safe.push_back(ch);
    }
  }
  return safe.empty() ? "KALDIR" : safe;
}

}  // namespace

XFontInfo XFontInfoOf(FontKind kind, std::string_view fontName) {
  const CellShape shape = ShapeOf(kind);
  const std::string family = XlfdSafe(fontName) + " " + std::string(KindTitle(kind));
  XFontInfo info;
  info.PixelSize = shape.Height;
  const int pointSize = 10 * shape.Height;  // decipoints at 75 dpi, as the X fonts count
  // Ascent and descent add up to the cell height. For the width below, a cell of 8 x 16 gives 8 *
  // 72000 / (16 * 75) = 480.
  info.Descent = shape.Height - shape.Ascent;
  // The advance in points times 1000 / size.
  info.ScalableWidth = shape.Width * 72000 / (info.PixelSize * kXResolution);
  info.FontName = "-KALDIR-" + family + "-Medium-R-Normal--" + std::to_string(info.PixelSize) +
                  "-" + std::to_string(pointSize) + "-75-75-C-" + std::to_string(10 * shape.Width) +
                  "-ISO10646-1";
  info.Properties = {
      {"FOUNDRY", "KALDIR"},
      {"FAMILY_NAME", family},
      {"WEIGHT_NAME", "Medium"},
      {"SLANT", "R"},
      {"SETWIDTH_NAME", "Normal"},
      {"ADD_STYLE_NAME", ""},
      {"PIXEL_SIZE", info.PixelSize},
      {"POINT_SIZE", pointSize},
      {"RESOLUTION_X", kXResolution},
      {"RESOLUTION_Y", kXResolution},
      {"SPACING", "C"},
      {"AVERAGE_WIDTH", 10 * shape.Width},
      {"CHARSET_REGISTRY", "ISO10646"},
      {"CHARSET_ENCODING", "1"},
      {"FONT_ASCENT", shape.Ascent},
      {"FONT_DESCENT", info.Descent},
      {"DEFAULT_CHAR", kXDefaultChar},
      {"KALDIR_FONT", std::string(KindName(kind))},
  };
  return info;
}

std::string XGlyphName(uint8_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto unicode = static_cast<unsigned>(CodeToUnicode(code));
  std::string name = "uni";
  // Four digits from the highest down: 0x263A yields 2, 6, 3, A at shifts 12, 8, 4 and 0.
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kDigits[(unicode >> shift) & 0xF]);
  return name;
}

}  // namespace kaldir
