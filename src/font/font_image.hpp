#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "util/bits.hpp"

namespace kaldir {

// The font file, byte for byte: 256 header glyphs (12 x 8) followed by 256 text glyphs
// (20 x 16). No header, magic or checksum: any 16,384 bytes are a valid font.
inline constexpr std::size_t kFontImageSize = 16384;
inline constexpr std::size_t kHeaderGlyphSize = 16;
inline constexpr std::size_t kTextGlyphSize = 48;
inline constexpr std::size_t kTextGlyphBase = 4096;
inline constexpr int kHeaderGlyphWidth = 12;
inline constexpr int kHeaderGlyphHeight = 8;
inline constexpr int kTextGlyphWidth = 20;
inline constexpr int kTextGlyphHeight = 16;

using FontImageBytes = std::span<uint8_t, kFontImageSize>;
using ConstFontImageBytes = std::span<const uint8_t, kFontImageSize>;

// 8 rows of one big-endian word; pixel x (0 = leftmost of 12) is bit 15 - x; bits 3 to 0 of
// each row belong to no pixel but are kept as data.
struct HeaderGlyph {
  std::array<uint8_t, kHeaderGlyphSize> Bytes{};
  friend bool operator==(const HeaderGlyph&, const HeaderGlyph&) = default;
};

// 16 rows of 3 bytes read most significant bit first; pixel x (0 = leftmost of 20) is
// bit 7 - (x mod 8) of byte 3y + x div 8; the low four bits of each row's third byte belong to
// no pixel but are kept as data.
struct TextGlyph {
  std::array<uint8_t, kTextGlyphSize> Bytes{};
  friend bool operator==(const TextGlyph&, const TextGlyph&) = default;
};

// One character's two glyphs: the unit of copying and editing.
struct GlyphPair {
  HeaderGlyph Header;
  TextGlyph Text;
  friend bool operator==(const GlyphPair&, const GlyphPair&) = default;
};

constexpr std::size_t HeaderGlyphOffset(uint8_t code) { return kHeaderGlyphSize * code; }
constexpr std::size_t TextGlyphOffset(uint8_t code) {
  return kTextGlyphBase + kTextGlyphSize * code;
}

HeaderGlyph GetHeaderGlyph(ConstFontImageBytes image, uint8_t code);
TextGlyph GetTextGlyph(ConstFontImageBytes image, uint8_t code);
GlyphPair GetGlyphPair(ConstFontImageBytes image, uint8_t code);
void PutHeaderGlyph(FontImageBytes image, uint8_t code, const HeaderGlyph& glyph);
void PutTextGlyph(FontImageBytes image, uint8_t code, const TextGlyph& glyph);
void PutGlyphPair(FontImageBytes image, uint8_t code, const GlyphPair& pair);

// Pixel tests: true for an ink pixel. x counts from the left, y from the top. Inline, as the
// full-font view tests every pixel of every glyph.
inline bool HeaderPixel(const HeaderGlyph& glyph, int x, int y) {
  // Row y is the big-endian word at bytes 2y and 2y + 1; pixel x is its bit 15 - x.
  const std::size_t first = 2 * static_cast<std::size_t>(y);
  const auto row = static_cast<uint16_t>(glyph.Bytes[first] << 8 | glyph.Bytes[first + 1]);
  return BitTest(static_cast<uint8_t>(15 - x), row);
}
inline bool TextPixel(const TextGlyph& glyph, int x, int y) {
  // Row y is the three bytes from 3y on, read most significant bit first.
  const uint8_t byte =
      glyph.Bytes[3 * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) / 8];
  return BitTest(static_cast<uint8_t>(7 - x % 8), byte);
}

// Flips one pixel's bit; no other bit changes.
void ToggleHeaderPixel(uint8_t x, uint8_t y, HeaderGlyph& glyph);
void ToggleTextPixel(uint8_t x, uint8_t y, TextGlyph& glyph);
// Inverts the drawn pixels; the undrawn low bits keep their value.
void InverseHeaderGlyph(HeaderGlyph& glyph);
void InverseTextGlyph(TextGlyph& glyph);
// Clears every byte, undrawn bits included.
void WipeHeaderGlyph(HeaderGlyph& glyph);
void WipeTextGlyph(TextGlyph& glyph);

}  // namespace kaldir
