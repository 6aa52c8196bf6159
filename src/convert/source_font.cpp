#include "convert/source_font.hpp"

#include <algorithm>
#include <array>
#include <climits>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

// How a glyph reached a code; lower is a stronger claim.
enum class Claim : int { Exact = 0, SecondChoice = 1, ByCode = 2, None = 3 };

struct Candidate {
  Claim Strength = Claim::None;
  std::size_t Glyph = 0;
};

void Offer(std::array<Candidate, 256>& best, uint8_t code, Claim strength, std::size_t glyph) {
  Candidate& current = best[code];
  if (static_cast<int>(strength) < static_cast<int>(current.Strength)) {
    current = Candidate{strength, glyph};
  }
}

// Calls `claim(code, strength)` for every code the glyph reaches; false when it reaches none.
template <typename ClaimFn>
bool ForEachClaim(const SourceGlyph& glyph, ClaimFn claim) {
  bool reached = false;
  if (!glyph.Unicode.empty()) {
    for (char32_t ch : glyph.Unicode) {
      const std::optional<CodeMatch> match = UnicodeToCode(ch);
      if (!match) continue;
      reached = true;
      claim(match->Code, match->Exact ? Claim::Exact : Claim::SecondChoice);
    }
  } else {
    for (uint32_t code : glyph.Codes) {
      if (code > 255) continue;
      reached = true;
      claim(static_cast<uint8_t>(code), Claim::ByCode);
    }
  }
  return reached;
}

constexpr int kTooTall = INT_MIN;

// The fewest rows (up negative, down positive) that bring a glyph's ink, placed `shiftY` rows
// down, inside a cell of `height` rows; kTooTall when the ink is taller than the cell.
int FitRows(const SourceGlyph& glyph, int shiftY, int height) {
  int inkTop = INT_MAX;
  int inkBottom = INT_MIN;
  for (int y = 0; y < glyph.Height; ++y) {
    for (int x = 0; x < glyph.Width; ++x) {
      if (!glyph.InkAt(x, y)) continue;
      inkTop = std::min(inkTop, glyph.Top + y + shiftY);
      inkBottom = glyph.Top + y + shiftY;
      break;
    }
  }
  if (inkTop == INT_MAX) return 0;
  if (inkBottom - inkTop >= height) return kTooTall;
  if (inkTop < 0) return -inkTop;
  if (inkBottom >= height) return height - 1 - inkBottom;
  return 0;
}

int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

void SourceFont::AddGlyph(SourceGlyph&& glyph) {
  bool stronger = false;
  const bool reached = ForEachClaim(glyph, [&](uint8_t code, Claim strength) {
    if (static_cast<uint8_t>(strength) < strongest_[code]) {
      strongest_[code] = static_cast<uint8_t>(strength);
      stronger = true;
    }
  });
  if (!reached) {
    ++Unreached;
    return;
  }
  if (stronger) Glyphs.push_back(std::move(glyph));
}

bool SourceFont::WouldKeep(const SourceGlyph& glyph) const {
  bool stronger = false;
  ForEachClaim(glyph, [&](uint8_t code, Claim strength) {
    if (static_cast<uint8_t>(strength) < strongest_[code]) stronger = true;
  });
  return stronger;
}

FontKind DefaultKindFor(const SourceFont& font) {
  if (font.Kind) return *font.Kind;
  const CellShape header = ShapeOf(FontKind::Header);
  if (font.CellWidth == header.Width && font.CellHeight == header.Height) {
    return FontKind::Header;
  }
  return FontKind::Text;
}

ImportOptions DefaultPlacement(ImportOptions options) {
  options.Align = HorizontalAlign::Center;
  options.VAlign = VerticalAlign::Fit;
  return options;
}

ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image) {
  ImportSummary summary;
  summary.WithoutCode = static_cast<int>(font.Unreached);
  std::array<Candidate, 256> best{};
  for (std::size_t index = 0; index < font.Glyphs.size(); ++index) {
    const bool reached = ForEachClaim(font.Glyphs[index], [&](uint8_t code, Claim strength) {
      Offer(best, code, strength, index);
    });
    if (!reached) ++summary.WithoutCode;
  }

  const CellShape shape = ShapeOf(options.Kind);
  switch (options.Align) {
    case HorizontalAlign::Left:
      summary.ShiftX = 0;
      break;
    case HorizontalAlign::Center:
      summary.ShiftX = FloorHalf(shape.Width - font.CellWidth);
      break;
    case HorizontalAlign::Right:
      summary.ShiftX = shape.Width - font.CellWidth;
      break;
  }
  const int baselineShift = font.Ascent ? shape.Ascent - *font.Ascent : 0;
  switch (options.VAlign) {
    case VerticalAlign::Top:
      summary.ShiftY = 0;
      break;
    case VerticalAlign::Baseline:
      summary.ShiftY = baselineShift;
      break;
    case VerticalAlign::Center:
      summary.ShiftY = -FloorHalf(font.CellHeight - shape.Height);
      break;
    case VerticalAlign::Fit:
      summary.ShiftY = baselineShift;
      break;
  }
  const int shiftX = options.OffsetX + summary.ShiftX;
  const int baseShiftY = options.OffsetY + summary.ShiftY;
  for (int code = options.FirstCode; code <= options.LastCode; ++code) {
    const Candidate& chosen = best[static_cast<std::size_t>(code)];
    if (chosen.Strength == Claim::None) continue;
    const SourceGlyph& glyph = font.Glyphs[chosen.Glyph];
    const auto cellCode = static_cast<uint8_t>(code);
    int shiftY = baseShiftY;
    if (options.VAlign == VerticalAlign::Fit) {
      const int fit = FitRows(glyph, shiftY, shape.Height);
      if (fit == kTooTall) {
        ++summary.TallerThanCell;
      } else if (fit != 0) {
        shiftY += fit;
        ++summary.Fitted;
        summary.MostFitRows = std::max(summary.MostFitRows, fit < 0 ? -fit : fit);
      }
    }
    std::span<uint8_t> bytes = GlyphBytes(image, options.Kind, cellCode);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    bool cropped = false;
    for (int y = 0; y < glyph.Height; ++y) {
      for (int x = 0; x < glyph.Width; ++x) {
        if (!glyph.InkAt(x, y)) continue;
        const int cellX = glyph.Left + x + shiftX;
        const int cellY = glyph.Top + y + shiftY;
        if (cellX < 0 || cellY < 0 || cellX >= shape.Width || cellY >= shape.Height) {
          cropped = true;
          continue;
        }
        SetCellInk(image, options.Kind, cellCode, cellX, cellY, true);
      }
    }
    if (glyph.Undrawn) {
      for (std::size_t row = 0; row < glyph.Undrawn->size(); ++row) {
        const int cellY = static_cast<int>(row) + shiftY;
        if (cellY < 0 || cellY >= shape.Height) continue;
        SetUndrawnBits(image, options.Kind, cellCode, cellY, (*glyph.Undrawn)[row]);
      }
    }
    ++summary.Placed;
    if (cropped) ++summary.Cropped;
    if (chosen.Strength == Claim::ByCode) ++summary.ByPosition;
  }
  return summary;
}

}  // namespace kaldir
