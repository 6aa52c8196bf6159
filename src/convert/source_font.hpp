#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/font_cells.hpp"
#include "convert/placement.hpp"

namespace kaldir {

// The largest glyph (width or height, in pixels) and the largest source (in bytes, once
// uncompressed) the converter reads; a cell of the font file is at most 20 x 16, so nothing
// larger is a font for it, and the limits keep the memory a source can take small.
inline constexpr int kMaxSourceGlyphSide = 64;
inline constexpr std::size_t kMaxSourceBytes = 16u << 20;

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
  // The source's own character set, named in the report when its glyphs carry no Unicode
  // characters (for example "ISO8859-2", or "none: a PSF font without a Unicode table").
  std::string CharacterSet;
  std::vector<SourceGlyph> Glyphs;
  // Glyphs a reader left out because no code page 865 code can take them.
  std::size_t Unreached = 0;

  // Keeps a glyph only when it makes a stronger claim on some code than the glyphs kept so far
  // (see PlaceGlyphs), so that a source holds at most three glyphs per code however large it
  // is; a glyph no code can take is only counted.
  void AddGlyph(SourceGlyph&& glyph);
  // Whether AddGlyph would keep a glyph of these characters or codes, so that a reader need
  // not decode the bitmap of one it would not.
  bool WouldKeep(const SourceGlyph& glyph) const;

 private:
  std::array<uint8_t, 256> strongest_ = MakeNoClaims();
  static std::array<uint8_t, 256> MakeNoClaims() {
    std::array<uint8_t, 256> claims{};
    claims.fill(3);
    return claims;
  }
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
  // Where the source cell stands in the cell across and down; see PlaceGlyphs.
  HorizontalAlign Align = HorizontalAlign::Left;
  VerticalAlign VAlign = VerticalAlign::Baseline;
  int OffsetX = 0;
  int OffsetY = 0;
};

// The placement a user who says nothing gets: the source cell centred across, and down by
// the baseline (or the top, for a source without one), shifted as little as keeps the ink of
// every glyph in the cell.
ImportOptions DefaultPlacement(ImportOptions options);

struct ImportSummary {
  int Placed = 0;
  // Placed glyphs that lost ink to the cell's edges.
  int Cropped = 0;
  // Source glyphs whose characters code page 865 lacks.
  int WithoutCode = 0;
  // Placed glyphs that reached their code by position, not by character.
  int ByPosition = 0;
  // The shift of every glyph, in pixels right and down, that the placement chose.
  int ShiftX = 0;
  int ShiftY = 0;
  // With VerticalAlign::Fit: the glyphs the fit moved from the baseline (or top), the most
  // rows it moved one by, and the glyphs whose ink is taller than the cell (not moved).
  int Fitted = 0;
  int MostFitRows = 0;
  int TallerThanCell = 0;
};

// Places the source's glyphs in the chosen font and codes. Across, the source cell stands at
// the cell's left, centre (an odd column left over goes right) or right; down, its top meets
// the cell's top, its baseline the cell's baseline (top for a source without one), it is
// centred (an odd row left over goes above), or, to fit, each glyph is shifted from the
// baseline by the fewest rows that keep its ink inside the cell (not at all when its ink is
// taller than the cell). The offset moves every glyph before the fit. A code that gets a glyph
// is replaced whole; codes outside the range, codes the source lacks and the other font keep
// every byte. When several glyphs claim one code, a glyph of the code's own character wins
// over a second-choice character, which wins over a glyph placed by its code, and among equals
// the first in the source wins.
ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image);

}  // namespace kaldir
