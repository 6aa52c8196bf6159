#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/font_image.hpp"

namespace kaldir {

// One of the two fonts of the font file, seen as a grid of cells.
enum class FontKind { Header, Text };

struct CellShape {
  int Width = 0;
  int Height = 0;
  // Rows above the baseline; the rest of the cell lies below it.
  int Ascent = 0;
  // Bytes of one stored row (2 for the header font, 3 for the text font).
  int RowBytes = 0;
};

CellShape ShapeOf(FontKind kind);
// "header" or "text", as the command line names them.
std::string_view KindName(FontKind kind);
// "Header" or "Text", as the editor titles them.
std::string_view KindTitle(FontKind kind);
std::optional<FontKind> KindNamed(std::string_view name);

// The stored bytes of one glyph (16 or 48, rows top first).
std::span<const uint8_t> GlyphBytes(ConstFontImageBytes image, FontKind kind, uint8_t code);
std::span<uint8_t> GlyphBytes(FontImageBytes image, FontKind kind, uint8_t code);

// Pixel (x, y) of a glyph, x from the left and y from the top; false outside the cell.
bool CellInk(ConstFontImageBytes image, FontKind kind, uint8_t code, int x, int y);
// Sets or clears a pixel inside the cell; positions outside are ignored.
void SetCellInk(FontImageBytes image, FontKind kind, uint8_t code, int x, int y, bool ink);

// The four undrawn bits at the end of row y (the low four bits of the row's last byte).
uint8_t UndrawnBits(ConstFontImageBytes image, FontKind kind, uint8_t code, int y);
void SetUndrawnBits(FontImageBytes image, FontKind kind, uint8_t code, int y, uint8_t bits);

// A glyph's undrawn bits as one hexadecimal digit per row, top row first ("0f00..."), and
// back. Parsing gives nothing unless the text holds exactly one digit per row.
std::string UndrawnBitsText(ConstFontImageBytes image, FontKind kind, uint8_t code);
std::optional<std::vector<uint8_t>> ParseUndrawnBits(std::string_view text, int rows);

// The drawn pixels of a glyph as '@' (ink) and '.' rows, and a glyph with no ink at all.
bool GlyphIsBlank(ConstFontImageBytes image, FontKind kind, uint8_t code);

}  // namespace kaldir
