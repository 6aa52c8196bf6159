/*
 * Decides which glyphs of a source are worth keeping while a reader delivers them, and supplies
 * the defaults of an import. GiveCharacter settles what a glyph stands for; AddGlyph and WouldKeep
 * weigh a glyph's claims against the strongest recorded for each code.
 */
#include "convert/source_font.hpp"

namespace kaldir {

void SourceFont::AddGlyph(SourceGlyph&& glyph) {
  bool stronger = false;
  const bool reached = ForEachClaim(glyph, Match, [&](uint8_t code, Claim strength) {
    // Strictly less, so the first among equal claims wins. From the initial 3, a claim of 2 and
    // then one of 0 are both kept, and a later 1 is not.
    if (static_cast<uint8_t>(strength) < strongest_[code]) {
      strongest_[code] = static_cast<uint8_t>(strength);
      stronger = true;
    }
  });
  if (!reached) {
    const bool atControl = Match == GlyphMatch::ByCharacter && glyph.Unicode.empty() &&
                           glyph.WithoutCharacter == SourceGlyph::Uncharted::ControlCode;
    ++(atControl ? AtControlCodes : Unreached);
    return;
  }
  if (stronger) Glyphs.push_back(std::move(glyph));
}

bool SourceFont::WouldKeep(const SourceGlyph& glyph) const {
  bool stronger = false;
  ForEachClaim(glyph, Match, [&](uint8_t code, Claim strength) {
    if (static_cast<uint8_t>(strength) < strongest_[code]) stronger = true;
  });
  return stronger;
}

void GiveCharacter(const CharacterSet& set, uint32_t code, bool fromKaldir, SourceGlyph& glyph) {
  const CodeMeaning meaning = set.Meaning(code);
  if (meaning.What == CodeMeaning::Kind::Character || (fromKaldir && code == 0)) {
    glyph.Unicode.push_back(meaning.Character);
  } else {
    // Either value stops ForEachClaim from falling back on the glyph's position when matching by
    // character.
    glyph.WithoutCharacter = meaning.What == CodeMeaning::Kind::Control
                                 ? SourceGlyph::Uncharted::ControlCode
                                 : SourceGlyph::Uncharted::Unassigned;
  }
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
  options.Start = FitStart::FewestMoves;
  return options;
}

}  // namespace kaldir
