/*
 * Copies glyphs between a font image and small glyph values, and edits those values in place. The
 * get functions return copies, so an edit reaches the image only when the glyph is put back under
 * its code. Toggling and inverting a header glyph go through the row word helpers, which keep the
 * byte order in one place; text glyphs are edited byte by byte.
 */
#include "font/font_image.hpp"

#include <algorithm>

#include "util/bits.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

// Row y of a header glyph is the big-endian word at bytes 2y and 2y + 1.
uint16_t HeaderRowWord(const HeaderGlyph& glyph, int y) {
  // y must be 0 to 7: row 7 takes bytes 14 and 15, the last two of the glyph.
  const std::size_t first = 2 * static_cast<std::size_t>(y);
  return static_cast<uint16_t>(glyph.Bytes[first] << 8 | glyph.Bytes[first + 1]);
}

void StoreHeaderRowWord(HeaderGlyph& glyph, int y, uint16_t word) {
  const std::size_t first = 2 * static_cast<std::size_t>(y);
  glyph.Bytes[first] = static_cast<uint8_t>(word >> 8);
  glyph.Bytes[first + 1] = static_cast<uint8_t>(word & 0xFF);
}

// Row y of a text glyph is the three bytes from 3y on.
std::size_t TextRowStart(int y) { return 3 * static_cast<std::size_t>(y); }

}  // namespace

HeaderGlyph GetHeaderGlyph(ConstFontImageBytes image, uint8_t code) {
  HeaderGlyph glyph;
  std::copy_n(image.begin() + HeaderGlyphOffset(code), kHeaderGlyphSize, glyph.Bytes.begin());
  return glyph;
}

TextGlyph GetTextGlyph(ConstFontImageBytes image, uint8_t code) {
  TextGlyph glyph;
  // No code can run past the image: 255 starts at 4096 + 48 * 255 = 16336, and its 48 bytes end
  // exactly at 16384.
  std::copy_n(image.begin() + TextGlyphOffset(code), kTextGlyphSize, glyph.Bytes.begin());
  return glyph;
}

GlyphPair GetGlyphPair(ConstFontImageBytes image, uint8_t code) {
  return GlyphPair{GetHeaderGlyph(image, code), GetTextGlyph(image, code)};
}

void PutHeaderGlyph(FontImageBytes image, uint8_t code, const HeaderGlyph& glyph) {
  std::copy(glyph.Bytes.begin(), glyph.Bytes.end(), image.begin() + HeaderGlyphOffset(code));
}

void PutTextGlyph(FontImageBytes image, uint8_t code, const TextGlyph& glyph) {
  std::copy(glyph.Bytes.begin(), glyph.Bytes.end(), image.begin() + TextGlyphOffset(code));
}

void PutGlyphPair(FontImageBytes image, uint8_t code, const GlyphPair& pair) {
  PutHeaderGlyph(image, code, pair.Header);
  PutTextGlyph(image, code, pair.Text);
}

void ToggleHeaderPixel(uint8_t x, uint8_t y, HeaderGlyph& glyph) {
  uint16_t word = HeaderRowWord(glyph, y);
  // x must stay below 12: x = 11 gives bit 4, the lowest drawn one.
  const auto bit = static_cast<uint8_t>(15 - x);
  SetBit16(bit, !BitTest(bit, word), word);
  StoreHeaderRowWord(glyph, y, word);
}

void ToggleTextPixel(uint8_t x, uint8_t y, TextGlyph& glyph) {
  // Pixel (13, 2) lies in byte 6 + 1 = 7, at bit 7 - 5 = 2.
  uint8_t& byte = glyph.Bytes[TextRowStart(y) + x / 8];
  const auto bit = static_cast<uint8_t>(7 - x % 8);
  SetBit8(bit, !BitTest(bit, byte), byte);
}

void InverseHeaderGlyph(HeaderGlyph& glyph) {
  for (int y = 0; y < kHeaderGlyphHeight; ++y) {
    // The mask covers bits 15 to 4, so a row of 0x8005 becomes 0x7FF5.
    StoreHeaderRowWord(glyph, y, static_cast<uint16_t>(HeaderRowWord(glyph, y) ^ 0xFFF0u));
  }
}

void InverseTextGlyph(TextGlyph& glyph) {
  for (int y = 0; y < kTextGlyphHeight; ++y) {
    const std::size_t row = TextRowStart(y);
    glyph.Bytes[row] ^= 0xFF;
    glyph.Bytes[row + 1] ^= 0xFF;
    // Pixels 16 to 19 fill only the high half of the third byte.
    glyph.Bytes[row + 2] ^= 0xF0;
  }
}

void WipeHeaderGlyph(HeaderGlyph& glyph) { glyph.Bytes.fill(0); }
void WipeTextGlyph(TextGlyph& glyph) { glyph.Bytes.fill(0); }

}  // namespace kaldir
