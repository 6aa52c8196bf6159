#include "convert/source_font.hpp"

#include <algorithm>
#include <array>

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

}  // namespace

FontKind DefaultKindFor(const SourceFont& font) {
  if (font.Kind) return *font.Kind;
  const CellShape header = ShapeOf(FontKind::Header);
  if (font.CellWidth == header.Width && font.CellHeight == header.Height) {
    return FontKind::Header;
  }
  return FontKind::Text;
}

ImportSummary PlaceGlyphs(const SourceFont& font, const ImportOptions& options,
                          FontImageBytes image) {
  ImportSummary summary;
  std::array<Candidate, 256> best{};
  for (std::size_t index = 0; index < font.Glyphs.size(); ++index) {
    const SourceGlyph& glyph = font.Glyphs[index];
    bool reached = false;
    if (!glyph.Unicode.empty()) {
      for (char32_t ch : glyph.Unicode) {
        const std::optional<CodeMatch> match = UnicodeToCode(ch);
        if (!match) continue;
        reached = true;
        Offer(best, match->Code, match->Exact ? Claim::Exact : Claim::SecondChoice, index);
      }
    } else {
      for (uint32_t code : glyph.Codes) {
        if (code > 255) continue;
        reached = true;
        Offer(best, static_cast<uint8_t>(code), Claim::ByCode, index);
      }
    }
    if (!reached) ++summary.WithoutCode;
  }

  const CellShape shape = ShapeOf(options.Kind);
  const int baselineShift = font.Ascent ? shape.Ascent - *font.Ascent : 0;
  const int shiftX = options.OffsetX;
  const int shiftY = options.OffsetY + baselineShift;
  for (int code = options.FirstCode; code <= options.LastCode; ++code) {
    const Candidate& chosen = best[static_cast<std::size_t>(code)];
    if (chosen.Strength == Claim::None) continue;
    const SourceGlyph& glyph = font.Glyphs[chosen.Glyph];
    const auto cellCode = static_cast<uint8_t>(code);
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
  }
  return summary;
}

}  // namespace kaldir
