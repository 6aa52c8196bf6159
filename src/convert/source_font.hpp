#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/character_set.hpp"
#include "convert/code_page.hpp"
#include "convert/font_cells.hpp"
#include "convert/placement.hpp"
#include "util/result.hpp"

namespace kaldir {

// The largest glyph (width or height, in pixels) and the largest source (in bytes, once
// uncompressed) the converter reads; a cell of the font file is at most 20 x 16, so nothing
// larger is a font for it, and the limits keep the memory a source can take small.
inline constexpr int kMaxSourceGlyphSide = 64;
inline constexpr std::size_t kMaxSourceBytes = 16u << 20;

// How import matches the glyphs of a source to codes: by the characters the source says they
// are (the default), or by their positions in the source (--by-code).
enum class GlyphMatch { ByCharacter, ByCode };

// A glyph read from another font format, before it is placed in a cell of the font file.
struct SourceGlyph {
  int Width = 0;
  int Height = 0;
  // Width x Height flags, row by row from the top; non-zero is ink.
  std::vector<uint8_t> Ink;
  // Where the bitmap's top-left pixel lies in the source font's cell.
  int Left = 0;
  int Top = 0;
  // The Unicode characters the glyph stands for, as the source says: a Unicode table or
  // label, or its code in a character set the source names.
  std::vector<char32_t> Unicode;
  // The glyph's positions in the source: its encodings, its index, its code labels.
  std::vector<uint32_t> Codes;
  // Why a glyph has no characters: the source gives none (it is placed by its position), or
  // the source's character set makes its position a control code, or leaves it unassigned.
  enum class Uncharted : uint8_t { ByPosition, ControlCode, Unassigned };
  Uncharted WithoutCharacter = Uncharted::ByPosition;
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
  // The source's own format as the report names it, where it says more than the format's
  // name ("psf1" for a PSF 1 font read as psf2).
  std::string FormatLabel;
  // The source's own character set, named in the report when its glyphs carry no characters
  // (for example "FONTSPECIFIC-0", or "none: a PSF font without a Unicode table").
  std::string CharacterSet;
  std::vector<SourceGlyph> Glyphs;
  // How the glyphs are matched to codes; readers keep only the glyphs this lets win a code.
  GlyphMatch Match = GlyphMatch::ByCharacter;
  // Glyphs a reader left out because no code page 865 code can take them, and those at a
  // control code of the source's character set, which match no character.
  std::size_t Unreached = 0;
  std::size_t AtControlCodes = 0;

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

// How a glyph reached a code; lower is a stronger claim.
enum class Claim : int { Exact = 0, SecondChoice = 1, ByCode = 2, None = 3 };

// Gives a glyph at `code` of a font's named character set the character the set has there, or
// marks it as standing at a control code or an unassigned code. A font written by kaldir-font
// (`fromKaldir`) writes code 0x00 as U+0000, which then stays the character of code 0x00.
void GiveCharacter(const CharacterSet& set, uint32_t code, bool fromKaldir, SourceGlyph& glyph);

// A fault in an input file: a line number for text formats, a byte offset for binary ones. The
// readers answer Result<SourceFont, InputError>, their steps Result<Done, InputError>.
struct InputError {
  std::optional<std::size_t> Line;
  std::optional<std::size_t> ByteOffset;
  std::string Message;
};

// The font of the font file a source fills when the user does not say: the one whose cell the
// source's cell matches, otherwise the text font.
FontKind DefaultKindFor(const SourceFont& font);

// Where a fit starts from: the baseline, or (the default) the shift from the baseline that
// leaves the fewest glyphs to move.
enum class FitStart { Baseline, FewestMoves };

struct ImportOptions {
  FontKind Kind = FontKind::Text;
  // The codes that may change.
  std::bitset<256> Chosen = std::bitset<256>().set();
  // Where the source cell stands in the cell across and down; see PlaceGlyphs.
  HorizontalAlign Align = HorizontalAlign::Left;
  VerticalAlign VAlign = VerticalAlign::Baseline;
  FitStart Start = FitStart::FewestMoves;
  int OffsetX = 0;
  int OffsetY = 0;
};

// The placement a user who says nothing gets: the source cell centred across, and down fitted
// from the baseline that moves the fewest glyphs, each other glyph shifted as little as keeps
// its ink in the cell.
ImportOptions DefaultPlacement(ImportOptions options);

// One placed glyph that a fit moved or the cell's edges cut.
struct PlacedGlyph {
  uint8_t Code = 0;
  // Rows the fit moved it: up negative, down positive.
  int MovedRows = 0;
  // Rows and columns of its ink the cell's edges cut off.
  int CutRows = 0;
  int CutColumns = 0;
};

struct ImportSummary {
  int Placed = 0;
  // Placed glyphs that lost ink to the cell's edges.
  int Cropped = 0;
  // Source glyphs whose characters code page 865 lacks.
  int WithoutCode = 0;
  // Source glyphs at a control code of the source's character set, left out.
  int AtControlCodes = 0;
  // Placed glyphs that reached their code by position, not by character.
  int ByPosition = 0;
  // The chosen codes no glyph reached; they keep what they had.
  std::vector<uint8_t> Kept;
  // The shift of every glyph, in pixels right and down, that the placement chose.
  int ShiftX = 0;
  int ShiftY = 0;
  // The shift from the baseline (or top) a fit started from.
  int FitStartRows = 0;
  // With VerticalAlign::Fit: the glyphs the fit moved from where it started, the most rows it
  // moved one by, and the glyphs whose ink is taller than the cell (not moved).
  int Fitted = 0;
  int MostFitRows = 0;
  int TallerThanCell = 0;
  // Every placed glyph that was moved or cut, in code order.
  std::vector<PlacedGlyph> Changed;
};

// Places the source's glyphs in the chosen font and codes. Across, the source cell stands at
// the cell's left, centre (an odd column left over goes right) or right; down, its top meets
// the cell's top, its baseline the cell's baseline (top for a source without one), it is
// centred (an odd row left over goes above), or, to fit, every glyph starts from one shift
// (the baseline, or the shift from it that leaves the fewest glyphs outside the cell; the
// nearest to the baseline among equals) and each glyph still outside is moved by the fewest
// rows that bring its ink inside (not at all when its ink is taller than the cell). The offset
// moves every glyph before the fit, and a fit with an offset starts from the baseline. A code
// that gets a glyph is replaced whole; codes not chosen, codes the source lacks and the other
// font keep every byte. When several glyphs claim one code, a glyph of the code's own
// character wins over a second-choice character, which wins over a glyph placed by its code,
// and among equals the first in the source wins.
ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image);

// Calls `claim(code, strength)` for every code the glyph reaches under `match`; false when it
// reaches none. By character, a glyph without characters goes by its position only when the
// source gives it none; at a control code or an unassigned code of a named set it reaches none.
template <typename ClaimFn>
bool ForEachClaim(const SourceGlyph& glyph, GlyphMatch match, ClaimFn claim) {
  bool reached = false;
  const bool byPosition =
      match == GlyphMatch::ByCode ||
      (glyph.Unicode.empty() && glyph.WithoutCharacter == SourceGlyph::Uncharted::ByPosition);
  if (byPosition) {
    for (uint32_t code : glyph.Codes) {
      if (code > 255) continue;
      reached = true;
      claim(static_cast<uint8_t>(code), Claim::ByCode);
    }
    return reached;
  }
  for (char32_t ch : glyph.Unicode) {
    const std::optional<CodeMatch> found = UnicodeToCode(ch);
    if (!found) continue;
    reached = true;
    claim(found->Code, found->Exact ? Claim::Exact : Claim::SecondChoice);
  }
  return reached;
}

}  // namespace kaldir
