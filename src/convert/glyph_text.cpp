#include "convert/glyph_text.hpp"

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace

std::string GlyphTitle(FontKind kind, uint8_t code) {
  std::string title =
      std::string(KindTitle(kind)) + " " + std::to_string(code) + " (0x" + Hex2(code) + ")";
  if (code != 0) {
    title += ' ';
    title += Utf8Of(CodeToUnicode(code));
  }
  return title;
}

std::string GlyphRow(ConstFontImageBytes image, FontKind kind, uint8_t code, int y) {
  const CellShape shape = ShapeOf(kind);
  std::string row;
  for (int x = 0; x < shape.Width; ++x) {
    row += CellInk(image, kind, code, x, y) ? "\u2588\u2588" : "\u00b7 ";
  }
  return row;
}

std::string GlyphLabel(uint8_t code) {
  const char32_t ch = CodeToUnicode(code);
  if (ch == 0 || ch == U' ' || ch == 0xA0) return "0x" + Hex2(code);
  return Utf8Of(ch);
}

}  // namespace kaldir
