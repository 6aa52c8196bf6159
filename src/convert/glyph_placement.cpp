#include <algorithm>
#include <array>
#include <climits>

#include "convert/source_font.hpp"

// PlaceGlyphs: the glyphs of a source put into the cells of one font of the font file.
namespace kaldir {

namespace {

struct Candidate {
  Claim Strength = Claim::None;
  std::size_t Glyph = 0;
};

// The first and last source rows that hold ink of a glyph; empty when it has none.
struct InkRows {
  int Top = INT_MAX;
  int Bottom = INT_MIN;
  bool Empty() const { return Top > Bottom; }
};

InkRows InkRowsOf(const SourceGlyph& glyph) {
  InkRows rows;
  for (int y = 0; y < glyph.Height; ++y) {
    for (int x = 0; x < glyph.Width; ++x) {
      if (!glyph.InkAt(x, y)) continue;
      rows.Top = std::min(rows.Top, glyph.Top + y);
      rows.Bottom = glyph.Top + y;
      break;
    }
  }
  return rows;
}

constexpr int kTooTall = INT_MIN;

// The fewest rows (up negative, down positive) that bring ink placed `shift` rows down inside a
// cell of `height` rows; kTooTall when the ink is taller than the cell.
int FitRows(const InkRows& ink, int shift, int height) {
  if (ink.Empty()) return 0;
  if (ink.Bottom - ink.Top >= height) return kTooTall;
  if (ink.Top + shift < 0) return -(ink.Top + shift);
  if (ink.Bottom + shift >= height) return height - 1 - (ink.Bottom + shift);
  return 0;
}

// The shift a fit starts from: the one that leaves the fewest glyphs outside the cell, then
// the one that moves them by the fewest rows in all, then the one nearest the baseline's
// `baseline`, then the higher one.
int FewestMovesShift(const std::vector<InkRows>& inks, int baseline, int height) {
  int low = baseline;
  int high = baseline;
  for (const InkRows& ink : inks) {
    if (ink.Empty() || ink.Bottom - ink.Top >= height) continue;
    low = std::min(low, -ink.Top);
    high = std::max(high, height - 1 - ink.Bottom);
  }
  int best = baseline;
  auto cost = [&](int shift) {
    long moved = 0;
    long rows = 0;
    for (const InkRows& ink : inks) {
      const int fit = FitRows(ink, shift, height);
      if (fit == kTooTall || fit == 0) continue;
      ++moved;
      rows += std::abs(fit);
    }
    return std::array<long, 3>{moved, rows, std::abs(shift - baseline)};
  };
  std::array<long, 3> bestCost = cost(best);
  for (int shift = low; shift <= high; ++shift) {
    const std::array<long, 3> shiftCost = cost(shift);
    if (shiftCost < bestCost) {
      best = shift;
      bestCost = shiftCost;
    }
  }
  return best;
}

int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

int ShiftAcross(HorizontalAlign align, int cellWidth, int sourceWidth) {
  switch (align) {
    case HorizontalAlign::Left:
      return 0;
    case HorizontalAlign::Center:
      return FloorHalf(cellWidth - sourceWidth);
    case HorizontalAlign::Right:
      return cellWidth - sourceWidth;
  }
  return 0;
}

int ShiftDown(VerticalAlign valign, const SourceFont& font, const CellShape& shape) {
  switch (valign) {
    case VerticalAlign::Top:
      return 0;
    case VerticalAlign::Center:
      return -FloorHalf(font.CellHeight - shape.Height);
    case VerticalAlign::Baseline:
    case VerticalAlign::Fit:
      return font.Ascent ? shape.Ascent - *font.Ascent : 0;
  }
  return 0;
}

// Draws a glyph into a cleared cell, `shiftX` right and `shiftY` down; the rows and columns of
// ink the cell's edges cut off.
PlacedGlyph DrawGlyph(const SourceGlyph& glyph, FontKind kind, uint8_t code, int shiftX, int shiftY,
                      FontImageBytes image) {
  const CellShape shape = ShapeOf(kind);
  std::span<uint8_t> bytes = GlyphBytes(image, kind, code);
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  std::vector<bool> cutRow(static_cast<std::size_t>(glyph.Height), false);
  std::vector<bool> cutColumn(static_cast<std::size_t>(glyph.Width), false);
  for (int y = 0; y < glyph.Height; ++y) {
    const int cellY = glyph.Top + y + shiftY;
    for (int x = 0; x < glyph.Width; ++x) {
      if (!glyph.InkAt(x, y)) continue;
      const int cellX = glyph.Left + x + shiftX;
      if (cellY < 0 || cellY >= shape.Height) cutRow[static_cast<std::size_t>(y)] = true;
      if (cellX < 0 || cellX >= shape.Width) cutColumn[static_cast<std::size_t>(x)] = true;
      SetCellInk(image, kind, code, cellX, cellY, true);
    }
  }
  if (glyph.Undrawn) {
    for (std::size_t row = 0; row < glyph.Undrawn->size(); ++row) {
      const int cellY = static_cast<int>(row) + shiftY;
      if (cellY < 0 || cellY >= shape.Height) continue;
      SetUndrawnBits(image, kind, code, cellY, (*glyph.Undrawn)[row]);
    }
  }
  PlacedGlyph placed;
  placed.Code = code;
  placed.CutRows = static_cast<int>(std::count(cutRow.begin(), cutRow.end(), true));
  placed.CutColumns = static_cast<int>(std::count(cutColumn.begin(), cutColumn.end(), true));
  return placed;
}

// The glyph that wins each code, counting the glyphs that reach none.
std::array<Candidate, 256> Winners(const SourceFont& font, ImportSummary& summary) {
  std::array<Candidate, 256> best{};
  for (std::size_t index = 0; index < font.Glyphs.size(); ++index) {
    const SourceGlyph& glyph = font.Glyphs[index];
    const bool reached = ForEachClaim(glyph, font.Match, [&](uint8_t code, Claim strength) {
      if (static_cast<int>(strength) < static_cast<int>(best[code].Strength)) {
        best[code] = Candidate{strength, index};
      }
    });
    if (reached) continue;
    const bool atControl = font.Match == GlyphMatch::ByCharacter && glyph.Unicode.empty() &&
                           glyph.WithoutCharacter == SourceGlyph::Uncharted::ControlCode;
    ++(atControl ? summary.AtControlCodes : summary.WithoutCode);
  }
  return best;
}

}  // namespace

ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image) {
  ImportSummary summary;
  summary.WithoutCode = static_cast<int>(font.Unreached);
  summary.AtControlCodes = static_cast<int>(font.AtControlCodes);
  const std::array<Candidate, 256> best = Winners(font, summary);
  const CellShape shape = ShapeOf(options.Kind);
  summary.ShiftX = ShiftAcross(options.Align, shape.Width, font.CellWidth);
  summary.ShiftY = ShiftDown(options.VAlign, font, shape);
  const bool fit = options.VAlign == VerticalAlign::Fit;
  std::array<InkRows, 256> inks{};
  for (int code = 0; code < 256; ++code) {
    const Candidate& chosen = best[static_cast<std::size_t>(code)];
    if (chosen.Strength != Claim::None && options.Chosen.test(static_cast<std::size_t>(code))) {
      inks[static_cast<std::size_t>(code)] = InkRowsOf(font.Glyphs[chosen.Glyph]);
    }
  }
  int startShift = summary.ShiftY + options.OffsetY;
  if (fit && options.Start == FitStart::FewestMoves && options.OffsetY == 0) {
    startShift = FewestMovesShift(std::vector<InkRows>(inks.begin(), inks.end()), summary.ShiftY,
                                  shape.Height);
  }
  summary.FitStartRows = startShift - summary.ShiftY - options.OffsetY;
  for (int code = 0; code < 256; ++code) {
    const auto cellCode = static_cast<uint8_t>(code);
    if (!options.Chosen.test(cellCode)) continue;
    const Candidate& chosen = best[cellCode];
    if (chosen.Strength == Claim::None) {
      summary.Kept.push_back(cellCode);
      continue;
    }
    int moved = 0;
    if (fit) {
      moved = FitRows(inks[cellCode], startShift, shape.Height);
      if (moved == kTooTall) ++summary.TallerThanCell;
      if (moved == kTooTall) moved = 0;
    }
    PlacedGlyph placed = DrawGlyph(font.Glyphs[chosen.Glyph], options.Kind, cellCode,
                                   summary.ShiftX + options.OffsetX, startShift + moved, image);
    placed.MovedRows = moved;
    ++summary.Placed;
    if (moved != 0) {
      ++summary.Fitted;
      summary.MostFitRows = std::max(summary.MostFitRows, std::abs(moved));
    }
    if (placed.CutRows > 0 || placed.CutColumns > 0) ++summary.Cropped;
    if (moved != 0 || placed.CutRows > 0 || placed.CutColumns > 0)
      summary.Changed.push_back(placed);
    if (chosen.Strength == Claim::ByCode) ++summary.ByPosition;
  }
  return summary;
}

}  // namespace kaldir
