#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/font_cells.hpp"

namespace kaldir {

// A glyph read from another font format, before it is placed in a cell of the font file.
struct SourceGlyph {
  int Width = 0;
  int Height = 0;
  // Width x Height flags, row by row from the top; non-zero is ink.
  std::vector<uint8_t> Ink;
  // Where the bitmap's top-left pixel lies in the source font's cell.
  int Left = 0;
  int Top = 0;
  // The Unicode characters the glyph stands for; when there are none, `Codes` (the font's
  // own encoding) place it instead.
  std::vector<char32_t> Unicode;
  std::vector<uint32_t> Codes;
  // The undrawn bits of each row, when the source carries them.
  std::optional<std::vector<uint8_t>> Undrawn;

  bool InkAt(int x, int y) const {
    return Ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
               static_cast<std::size_t>(x)] != 0;
  }
};

struct SourceFont {
  int CellWidth = 0;
  int CellHeight = 0;
  // Rows of the source cell above its baseline, for formats that have a baseline: the glyphs
  // are then placed so that the baselines meet. Without it the cells' top edges meet.
  std::optional<int> Ascent;
  // The font of the font file the source says it came from, if it says so.
  std::optional<FontKind> Kind;
  std::vector<SourceGlyph> Glyphs;
};

// A fault in an input file: a line number for text formats, a byte offset for binary ones.
struct InputError {
  std::optional<std::size_t> Line;
  std::optional<std::size_t> ByteOffset;
  std::string Message;
};

// The font of the font file a source fills when the user does not say: the one whose cell the
// source's cell matches, otherwise the text font.
FontKind DefaultKindFor(const SourceFont& font);

struct ImportOptions {
  FontKind Kind = FontKind::Text;
  uint8_t FirstCode = 0;
  uint8_t LastCode = 255;
  int OffsetX = 0;
  int OffsetY = 0;
};

struct ImportSummary {
  int Placed = 0;
  // Placed glyphs that lost ink to the cell's edges.
  int Cropped = 0;
  // Source glyphs whose characters code page 865 lacks.
  int WithoutCode = 0;
};

// Places the source's glyphs in the chosen font and codes. A code that gets a glyph is
// replaced whole; codes outside the range, codes the source lacks and the other font keep
// every byte. When several glyphs claim one code, a glyph of the code's own character wins
// over a second-choice character, which wins over a glyph placed by its code, and among
// equals the first in the source wins.
ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image);

}  // namespace kaldir
