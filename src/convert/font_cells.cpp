/*
 * Turns a glyph's pixels and spare row bits into bytes and masks inside a font image, for two cell
 * shapes. ShapeOf supplies the dimensions; GlyphBytes cuts one glyph out of the image, and the
 * pixel and undrawn-bit functions work on that view, so writes land directly in the caller's
 * image. Pixel positions are checked against the cell, whereas the undrawn-bit functions take the
 * row as given and need y from 0 to the height less one.
 */
#include "convert/font_cells.hpp"

#include <algorithm>

namespace kaldir {

namespace {

constexpr uint8_t kUndrawnMask = 0x0F;

std::size_t GlyphOffset(FontKind kind, uint8_t code) {
  return kind == FontKind::Header ? HeaderGlyphOffset(code) : TextGlyphOffset(code);
}

std::size_t GlyphSize(FontKind kind) {
  return kind == FontKind::Header ? kHeaderGlyphSize : kTextGlyphSize;
}

// Refusing negative x here also keeps PixelMask from shifting by a negative count, since x % 8
// takes the sign of x.
bool InCell(FontKind kind, int x, int y) {
  const CellShape shape = ShapeOf(kind);
  return x >= 0 && y >= 0 && x < shape.Width && y < shape.Height;
}

// Both glyph layouts store a row most significant bit first over whole bytes: pixel x of row y
// is bit 7 - (x mod 8) of the row's byte x div 8.
std::size_t PixelByte(FontKind kind, int x, int y) {
  return static_cast<std::size_t>(ShapeOf(kind).RowBytes * y + x / 8);
}

// With three-byte rows, pixel (10, 2) is in byte 3 * 2 + 10 / 8 = 7 under the mask 0x80 >> 2 =
// 0x20.
uint8_t PixelMask(int x) { return static_cast<uint8_t>(0x80 >> (x % 8)); }

std::size_t LastRowByte(FontKind kind, int y) {
  const int rowBytes = ShapeOf(kind).RowBytes;
  return static_cast<std::size_t>(rowBytes * y + rowBytes - 1);
}

}  // namespace

CellShape ShapeOf(FontKind kind) {
  if (kind == FontKind::Header) {
    return CellShape{kHeaderGlyphWidth, kHeaderGlyphHeight, 7, 2};
  }
  return CellShape{kTextGlyphWidth, kTextGlyphHeight, 12, 3};
}

std::string_view KindName(FontKind kind) { return kind == FontKind::Header ? "header" : "text"; }

std::string_view KindTitle(FontKind kind) { return kind == FontKind::Header ? "Header" : "Text"; }

std::optional<FontKind> KindNamed(std::string_view name) {
  if (name == "header") return FontKind::Header;
  if (name == "text") return FontKind::Text;
  return std::nullopt;
}

// The result is a view into the image, so it must not outlive the image's bytes.
std::span<const uint8_t> GlyphBytes(ConstFontImageBytes image, FontKind kind, uint8_t code) {
  return image.subspan(GlyphOffset(kind, code), GlyphSize(kind));
}

std::span<uint8_t> GlyphBytes(FontImageBytes image, FontKind kind, uint8_t code) {
  return image.subspan(GlyphOffset(kind, code), GlyphSize(kind));
}

bool CellInk(ConstFontImageBytes image, FontKind kind, uint8_t code, int x, int y) {
  if (!InCell(kind, x, y)) return false;
  return (GlyphBytes(image, kind, code)[PixelByte(kind, x, y)] & PixelMask(x)) != 0;
}

// Only the one masked bit changes; the other pixels of the byte, and undrawn bits that share it,
// keep their values.
void SetCellInk(FontImageBytes image, FontKind kind, uint8_t code, int x, int y, bool ink) {
  if (!InCell(kind, x, y)) return;
  uint8_t& byte = GlyphBytes(image, kind, code)[PixelByte(kind, x, y)];
  byte =
      ink ? static_cast<uint8_t>(byte | PixelMask(x)) : static_cast<uint8_t>(byte & ~PixelMask(x));
}

uint8_t UndrawnBits(ConstFontImageBytes image, FontKind kind, uint8_t code, int y) {
  return GlyphBytes(image, kind, code)[LastRowByte(kind, y)] & kUndrawnMask;
}

void SetUndrawnBits(FontImageBytes image, FontKind kind, uint8_t code, int y, uint8_t bits) {
  uint8_t& byte = GlyphBytes(image, kind, code)[LastRowByte(kind, y)];
  // Both sides are masked so that neither the pixels sharing this byte nor stray high bits of the
  // argument interfere: 0xA5 given 0x3C becomes 0xA0 | 0x0C = 0xAC.
  byte = static_cast<uint8_t>((byte & ~kUndrawnMask) | (bits & kUndrawnMask));
}

std::string UndrawnBitsText(ConstFontImageBytes image, FontKind kind, uint8_t code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int y = 0; y < ShapeOf(kind).Height; ++y) {
    text.push_back(kDigits[UndrawnBits(image, kind, code, y)]);
  }
  return text;
}

// Upper-case digits are accepted too, although UndrawnBitsText writes lower case. A successful
// result holds exactly one value from 0 to 15 per row.
std::optional<std::vector<uint8_t>> ParseUndrawnBits(std::string_view text, int rows) {
  if (text.size() != static_cast<std::size_t>(rows)) return std::nullopt;
  std::vector<uint8_t> bits;
  for (char digit : text) {
    if (digit >= '0' && digit <= '9') {
      bits.push_back(static_cast<uint8_t>(digit - '0'));
    } else if (digit >= 'a' && digit <= 'f') {
      bits.push_back(static_cast<uint8_t>(digit - 'a' + 10));
    } else if (digit >= 'A' && digit <= 'F') {
      bits.push_back(static_cast<uint8_t>(digit - 'A' + 10));
    } else {
      return std::nullopt;
    }
  }
  return bits;
}

bool GlyphIsBlank(ConstFontImageBytes image, FontKind kind, uint8_t code) {
  const CellShape shape = ShapeOf(kind);
  for (int y = 0; y < shape.Height; ++y) {
    for (int x = 0; x < shape.Width; ++x) {
      if (CellInk(image, kind, code, x, y)) return false;
    }
  }
  return true;
}

}  // namespace kaldir
