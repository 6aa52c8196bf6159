#include "convert/source_font.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;

// A glyph of one ink pixel at (x, y) of a 2 x 2 bitmap.
SourceGlyph Dot(int x, int y, std::vector<char32_t> unicode, std::vector<uint32_t> codes = {}) {
  SourceGlyph glyph;
  glyph.Width = 2;
  glyph.Height = 2;
  glyph.Ink.assign(4, 0);
  glyph.Ink[static_cast<std::size_t>(2 * y + x)] = 1;
  glyph.Unicode = std::move(unicode);
  glyph.Codes = std::move(codes);
  return glyph;
}

TEST(PlaceGlyphsTest, ChangesOnlyTheChosenFontAndCodes) {
  const std::vector<uint8_t> before = PatternFont();
  std::vector<uint8_t> image = before;
  SourceFont font;
  font.Glyphs = {Dot(0, 0, {'A'}), Dot(0, 0, {'B'}), Dot(0, 0, {'C'})};
  ImportOptions options;
  options.Kind = FontKind::Text;
  options.Chosen.reset();
  for (int code = 'B'; code <= 'Z'; ++code) options.Chosen.set(static_cast<std::size_t>(code));
  const ImportSummary summary =
      PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
  EXPECT_EQ(summary.Placed, 2);
  std::vector<uint8_t> expected = before;
  for (uint8_t code : {uint8_t{'B'}, uint8_t{'C'}}) {
    const std::size_t offset = TextGlyphOffset(code);
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(offset), 48, uint8_t{0});
    expected[offset] = 0x80;
  }
  EXPECT_EQ(image, expected);
}

TEST(PlaceGlyphsTest, TheCodesOwnCharacterWinsOverSecondChoicesAndPositions) {
  struct Case {
    std::string Name;
    std::vector<SourceGlyph> Glyphs;
    int WinnerX;  // the column of the dot that must end up in code 0xAF
  };
  const std::vector<Case> cases = {
      {"currency sign over guillemet", {Dot(0, 0, {0xBB}), Dot(1, 0, {0xA4})}, 1},
      {"guillemet over position", {Dot(0, 0, {}, {0xAF}), Dot(1, 0, {0xBB})}, 1},
      {"first of equals", {Dot(0, 0, {0xA4}), Dot(1, 0, {0xA4})}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> image(kFontImageSize, 0);
    SourceFont font;
    font.Glyphs = c.Glyphs;
    ImportOptions options;
    options.Kind = FontKind::Header;
    PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
    EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Header, 0xAF, c.WinnerX, 0));
    EXPECT_FALSE(CellInk(ImageOf(image), FontKind::Header, 0xAF, 1 - c.WinnerX, 0));
  }
}

TEST(PlaceGlyphsTest, OffsetMovesGlyphsAndWhatLeavesTheCellIsCropped) {
  struct Case {
    int OffsetX;
    int OffsetY;
    int Cropped;
    int InkX;  // where the dot at (1, 1) lands, if inside
    int InkY;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 1}, {5, 3, 0, 6, 4}, {-1, -1, 0, 0, 0}, {-2, 0, 1, -1, -1}, {0, 7, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.OffsetX) + "," + std::to_string(c.OffsetY));
    std::vector<uint8_t> image(kFontImageSize, 0xFF);
    SourceFont font;
    font.Glyphs = {Dot(1, 1, {'x'})};
    ImportOptions options;
    options.Kind = FontKind::Header;
    options.OffsetX = c.OffsetX;
    options.OffsetY = c.OffsetY;
    const ImportSummary summary =
        PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, 1);
    EXPECT_EQ(summary.Cropped, c.Cropped);
    int inkPixels = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        if (CellInk(ImageOf(image), FontKind::Header, 'x', x, y)) ++inkPixels;
      }
    }
    EXPECT_EQ(inkPixels, c.InkX >= 0 ? 1 : 0);
    if (c.InkX >= 0) {
      EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Header, 'x', c.InkX, c.InkY));
    }
  }
}

// Where the top-left pixel of an 8 x 10 source cell (ascent 8) lands in the 20 x 16 text cell
// (ascent 12), and what a fit does with a glyph whose ink reaches outside the cell: from the
// baseline it moves the glyph; from the start of fewest moves, one glyph alone moves none.
TEST(PlaceGlyphsTest, AlignmentPlacesTheSourceCellAcrossAndDown) {
  struct Case {
    HorizontalAlign Align;
    VerticalAlign VAlign;
    FitStart Start;
    int GlyphTop;  // of a 1 x 1 glyph, in the source cell
    int InkX;
    int InkY;
    int Fitted;
    int FitStartRows;
  };
  constexpr FitStart kBaseline = FitStart::Baseline;
  constexpr FitStart kFewest = FitStart::FewestMoves;
  const Case cases[] = {
      {HorizontalAlign::Left, VerticalAlign::Top, kFewest, 0, 0, 0, 0, 0},
      {HorizontalAlign::Center, VerticalAlign::Top, kFewest, 0, 6, 0, 0, 0},
      {HorizontalAlign::Right, VerticalAlign::Top, kFewest, 0, 12, 0, 0, 0},
      {HorizontalAlign::Left, VerticalAlign::Baseline, kFewest, 0, 0, 4, 0, 0},
      {HorizontalAlign::Left, VerticalAlign::Center, kFewest, 0, 0, 3, 0, 0},
      // By the baseline the pixel would stand at row 4 + 13 = 17: the fit moves it up 2 rows.
      {HorizontalAlign::Left, VerticalAlign::Fit, kBaseline, 13, 0, 15, 1, 0},
      // The start of fewest moves is 2 rows above the baseline, where nothing moves.
      {HorizontalAlign::Left, VerticalAlign::Fit, kFewest, 13, 0, 15, 0, -2},
      {HorizontalAlign::Left, VerticalAlign::Fit, kBaseline, 2, 0, 6, 0, 0},
      {HorizontalAlign::Left, VerticalAlign::Fit, kFewest, 2, 0, 6, 0, 0},
      // By the baseline row -5: moved 5 rows down.
      {HorizontalAlign::Center, VerticalAlign::Fit, kBaseline, -9, 6, 0, 1, 0},
      {HorizontalAlign::Center, VerticalAlign::Fit, kFewest, -9, 6, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Align)) + " " +
                 std::to_string(static_cast<int>(c.VAlign)) + " " +
                 std::to_string(static_cast<int>(c.Start)) + " " + std::to_string(c.GlyphTop));
    SourceFont font;
    font.CellWidth = 8;
    font.CellHeight = 10;
    font.Ascent = 8;
    SourceGlyph glyph;
    glyph.Width = 1;
    glyph.Height = 1;
    glyph.Ink = {1};
    glyph.Top = c.GlyphTop;
    glyph.Unicode = {'x'};
    font.Glyphs = {glyph};
    ImportOptions options;
    options.Kind = FontKind::Text;
    options.Align = c.Align;
    options.VAlign = c.VAlign;
    options.Start = c.Start;
    std::vector<uint8_t> image(kFontImageSize, 0);
    const ImportSummary summary =
        PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
    EXPECT_EQ(summary.Cropped, 0);
    EXPECT_EQ(summary.Fitted, c.Fitted);
    EXPECT_EQ(summary.FitStartRows, c.FitStartRows);
    EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Text, 'x', c.InkX, c.InkY));
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), kFontImageSize - 1);
  }
}

TEST(PlaceGlyphsTest, ASourceKeepsOnlyTheGlyphsThatCanWinACode) {
  SourceFont font;
  font.AddGlyph(Dot(0, 0, {'A'}));
  font.AddGlyph(Dot(1, 0, {'A'}));         // A is taken by an equal claim: left out
  font.AddGlyph(Dot(0, 1, {0x4E00}));      // no code: counted only
  font.AddGlyph(Dot(1, 1, {}, {65, 66}));  // by position: B is still free
  font.AddGlyph(Dot(1, 1, {}, {300}));
  for (int copy = 0; copy < 1000; ++copy) font.AddGlyph(Dot(0, 0, {'A'}));
  EXPECT_EQ(font.Glyphs.size(), 2u);
  EXPECT_EQ(font.Unreached, 2u);
  std::vector<uint8_t> image(kFontImageSize, 0);
  const ImportSummary summary =
      PlaceGlyphs(font, ImportOptions{}, FontImageBytes(image.data(), kFontImageSize));
  EXPECT_EQ(summary.Placed, 2);
  EXPECT_EQ(summary.WithoutCode, 2);
  EXPECT_EQ(summary.ByPosition, 1);
  EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Text, 'A', 0, 0));
  EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Text, 'B', 1, 1));
}

}  // namespace
}  // namespace kaldir
