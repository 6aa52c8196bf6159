/*
 * Checks that a font image drawn as one picture has its glyphs at known pixels, and that reading
 * the picture back restores those glyphs. The first tests call DrawSheet, SheetSize and
 * EncodeSheetPng directly on the small CornerFont, whose few ink pixels can be counted. The
 * SheetImportTest tests run the tool itself: export writes a PNG into the test's folder, import
 * reads it into a font file, and the contents of that file are compared. In a sheet, index 0 is
 * paper, 1 is ink and 2 is a grid line.
 */
#include "convert/png_sheet.hpp"

#include <gtest/gtest.h>

#include <set>

#include "convert/command_line.hpp"
#include "convert/convert_harness.hpp"
#include "support/png_reader.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;

// Pixel (x, y) is entry y * Width + x, with y widened first so that the product is taken in
// std::size_t. An entry past the end of the picture makes at() throw, but an x beyond the width
// reads from the next row instead, so x must stay below Width.
uint8_t At(const Sheet& sheet, int x, int y) {
  return sheet.Indices.at(static_cast<std::size_t>(y) * sheet.Width + static_cast<std::size_t>(x));
}

// Code 65 with its header glyph's corners and its text glyph's corners inked.
std::vector<uint8_t> CornerFont() {
  std::vector<uint8_t> font(kFontImageSize, 0);
  // A view of the vector's own storage: ink set through it ends up in the font that is returned.
  FontImageBytes image(font.data(), kFontImageSize);
  for (auto [x, y] : {std::pair{0, 0}, {11, 0}, {0, 7}, {11, 7}}) {
    SetCellInk(image, FontKind::Header, 65, x, y, true);
  }
  for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 15}, {19, 15}}) {
    SetCellInk(image, FontKind::Text, 65, x, y, true);
  }
  // A header row is 12 pixels in two bytes, so the low four bits of its second byte lie past the
  // cell. If drawing took them for ink, the ink counts in the tests would come out too high.
  font[HeaderGlyphOffset(66) + 1] = 0x0F;  // undrawn bits only: nothing shows
  return font;
}

// Grid lines have index 2 and do not add to the total. Next to checks of single pixels, an exact
// count shows that no ink was drawn elsewhere.
int InkCount(const Sheet& sheet) {
  return static_cast<int>(std::count(sheet.Indices.begin(), sheet.Indices.end(), 1));
}

TEST(PngSheetTest, LaysTheGlyphsOutAsTheFullFontView) {
  const std::vector<uint8_t> font = CornerFont();
  // The view puts code 65's header glyph at columns 19 to 30, rows 100 to 107, and its text
  // glyph at columns 20 to 39, rows 232 to 247; the sheet starts at the view's row 80.
  const Sheet both = DrawSheet(ImageOf(font), SheetOptions{});
  EXPECT_EQ(both.Width, 640u);
  EXPECT_EQ(both.Height, 248u);
  // The text glyph of row 2 begins at 152 = 120 + 2 * 16, so the text block starts at row 120 and
  // its 8 rows of 16 pixels end at the height of 248. Across, 32 columns of 20 pixels give the
  // width of 640.
  for (auto [x, y] : {std::pair{19, 20},
                      {30, 20},
                      {19, 27},
                      {30, 27},
                      {20, 152},
                      {39, 152},
                      {20, 167},
                      {39, 167}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(At(both, x, y), 1);
  }
  EXPECT_EQ(InkCount(both), 8);

  // The options are header, text, grid and scale, in that order. Without the header font the text
  // block starts at row 0, so the corner at row 167 is now at 167 - 120 = 47.
  const Sheet text = DrawSheet(ImageOf(font), SheetOptions{false, true, false, 1});
  EXPECT_EQ(text.Width, 640u);
  EXPECT_EQ(text.Height, 128u);
  EXPECT_EQ(At(text, 39, 47), 1);
  EXPECT_EQ(InkCount(text), 4);

  const Sheet header = DrawSheet(ImageOf(font), SheetOptions{true, false, false, 2});
  EXPECT_EQ(header.Width, 968u);
  EXPECT_EQ(header.Height, 160u);
  EXPECT_EQ(At(header, 38, 40), 1);  // (19, 20) doubled
  EXPECT_EQ(At(header, 61, 55), 1);  // the last pixel of (30, 27) doubled
  // Each of the four corners is now a square of 2 x 2 sheet pixels.
  EXPECT_EQ(InkCount(header), 16);
}

TEST(PngSheetTest, AGridPutsEveryCellInGreyLines) {
  const std::vector<uint8_t> font = CornerFont();
  const Sheet sheet = DrawSheet(ImageOf(font), SheetOptions{true, false, true, 3});
  // Cells of 36 x 24 pixels between lines on a pitch of 37 x 25.
  EXPECT_EQ(sheet.Width, 32u * 37 + 1);
  EXPECT_EQ(sheet.Height, 8u * 25 + 1);
  EXPECT_EQ(At(sheet, 0, 0), 2);
  // Lines stand at multiples of 37 across and 25 down. (37, 10) is on a vertical line only and
  // (10, 25) on a horizontal one only, so each direction is checked by itself.
  EXPECT_EQ(At(sheet, 37, 10), 2);
  EXPECT_EQ(At(sheet, 10, 25), 2);
  // Code 65 is row 2, column 1: its cell starts at (38, 51).
  EXPECT_EQ(At(sheet, 38, 51), 1);
  // Columns 38 to 40 and rows 51 to 53 are one font pixel at scale 3; (41, 54) is the next one on
  // the diagonal, which is blank.
  EXPECT_EQ(At(sheet, 40, 53), 1);
  EXPECT_EQ(At(sheet, 41, 54), 0);
  // Font pixel (11, 7) starts 3 * 11 = 33 columns and 3 * 7 = 21 rows into the cell.
  EXPECT_EQ(At(sheet, 38 + 33, 51 + 21), 1);
  EXPECT_EQ(InkCount(sheet), 4 * 9);
}

TEST(PngSheetTest, EncodesBlackOnWhite) {
  const std::vector<uint8_t> font = CornerFont();
  const Sheet sheet = DrawSheet(ImageOf(font), SheetOptions{});
  const testing::DecodedPng png = testing::DecodePng(EncodeSheetPng(sheet).value());
  EXPECT_EQ(png.Width, sheet.Width);
  EXPECT_EQ(png.Height, sheet.Height);
  // A longer palette is fine, as grid lines need a third colour. A shorter one must stop the test
  // here, before entries 0 and 1 are read.
  ASSERT_GE(png.Palette.size(), 2u);
  EXPECT_EQ(png.Palette[0], 0xFFFFFFFFu);
  EXPECT_EQ(png.Palette[1], 0xFF000000u);
  EXPECT_EQ(png.Indices, sheet.Indices);
}

// The import commands below pass no --grid or --scale, so a picture's size has to be enough to
// name its layout. The set drops duplicates and is as large as the number of layouts only if no
// two of them share a size.
TEST(PngSheetTest, TheLayoutsSizesAreTheSheetsSizesAndTellEveryLayoutApart) {
  std::set<std::pair<uint32_t, uint32_t>> sizes;
  int layouts = 0;
  for (bool grid : {false, true}) {
    for (int scale = 1; scale <= kMaxScale; ++scale) {
      for (auto [header, text] : {std::pair{true, true}, {true, false}, {false, true}}) {
        const SheetOptions options{header, text, grid, scale};
        const Sheet sheet = DrawSheet(ImageOf(CornerFont()), options);
        EXPECT_EQ(SheetSize(options), std::pair(sheet.Width, sheet.Height));
        sizes.insert(SheetSize(options));
        ++layouts;
      }
    }
  }
  EXPECT_EQ(sizes.size(), static_cast<std::size_t>(layouts));
}

class SheetImportTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

// Export, then import into an empty font file: the drawn pixels come back, and the undrawn
// bits, which a sheet cannot hold, stay as the font file had them.
TEST_F(SheetImportTest, ASheetExportedAndImportedGivesTheFontFileBack) {
  // Options go to export alone; Header and Text say which fonts the sheet then holds.
  struct Case {
    std::vector<std::string> Options;
    bool Header;
    bool Text;
  };
  const Case cases[] = {
      {{}, true, true},
      {{"--grid"}, true, true},
      {{"--scale", "3"}, true, true},
      {{"--grid", "--scale", "2", "--font", "header"}, true, false},
      {{"--font", "text", "--scale", "8", "--grid"}, false, true},
      {{"--font", "text", "--scale", "5"}, false, true},
  };
  const std::vector<uint8_t> pattern = testing::PatternFont(6);
  testing::WriteHostFile(Path("font.fnt"), pattern);
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& option : c.Options) joined += option + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> args = {"export", Path("font.fnt"), "-o", Path("sheet.png")};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    ASSERT_EQ(testing::RunTool(args).ExitCode, 0);
    // The target keeps the pattern's undrawn bits but none of its drawn pixels.
    std::vector<uint8_t> target = pattern;
    // With the drawn pixels cleared, an import that did nothing would fail the test. The undrawn
    // bits are kept so that the result can equal the pattern byte for byte.
    for (FontKind kind : {FontKind::Header, FontKind::Text}) {
      const CellShape shape = ShapeOf(kind);
      for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < shape.Height; ++y) {
          for (int x = 0; x < shape.Width; ++x) {
            SetCellInk(FontImageBytes(target.data(), kFontImageSize), kind,
                       static_cast<uint8_t>(code), x, y, false);
          }
        }
      }
    }
    // A font that the sheet does not hold must still be blank like this after the import.
    const std::vector<uint8_t> before = target;
    testing::WriteHostFile(Path("target.fnt"), target);
    const testing::ToolRun run =
        testing::RunTool({"import", Path("target.fnt"), "--from", Path("sheet.png")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<uint8_t> after = testing::ReadHostBytes(Path("target.fnt"));
    if (c.Header && c.Text) {
      EXPECT_EQ(after, pattern);
    } else {
      // Just one flag is set here: held is the font that must match the pattern, other the one
      // that import has to leave alone.
      const FontKind held = c.Header ? FontKind::Header : FontKind::Text;
      const FontKind other = c.Header ? FontKind::Text : FontKind::Header;
      EXPECT_TRUE(testing::SamePixels(pattern, after, held));
      EXPECT_TRUE(testing::SamePixels(before, after, other));
    }
  }
}

// The edited picture has no palette and any new ink in it is dark red, so import has to tell ink
// from paper by colour, not by palette index or exact black.
TEST_F(SheetImportTest, APixelDrawnByAnImageEditorIsThePixelThatChanges) {
  KALDIR_REQUIRE(testing::OnPath("convert"), "ImageMagick");
  std::vector<uint8_t> font = testing::PatternFont(2);
  testing::WriteHostFile(Path("font.fnt"), font);
  ASSERT_EQ(testing::RunTool(
                {"export", Path("font.fnt"), "-o", Path("sheet.png"), "--grid", "--scale", "2"})
                .ExitCode,
            0);
  // Text code 65 is row 2, column 1 of the text block, which starts 8 rows below the header
  // block of 8 x (8 * 2 + 1) + 1 = 137 rows; its cell pixel (5, 7) is sheet pixel
  // (1 + 41 + 2 * 5, 145 + 1 + 2 * 33 + 2 * 7), drawn here in true colour, dark red or white.
  const bool wasInk = CellInk(ImageOf(font), FontKind::Text, 65, 5, 7);
  // At scale 2 with one line a cell, the pitch of text cells is 41 x 33. The sums come to x = 52
  // and y = 226.
  const int x = 1 + 41 + 10;
  const int y = 137 + 8 + 1 + 2 * 33 + 14;
  // The opposite of what the pattern has there, so that the edit is a change in either case.
  const std::string colour = wasInk ? "white" : "#800000";
  // The rectangle includes both of its corners, so it covers the whole 2 x 2 square of one font
  // pixel.
  const testing::ToolRun edited =
      testing::RunProgram({"convert", Path("sheet.png"), "-fill", colour, "-draw",
                           "rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                               std::to_string(x + 1) + "," + std::to_string(y + 1),
                           "-type", "TrueColor", "PNG24:" + Path("edited.png")},
                          Folder.Path);
  ASSERT_EQ(edited.ExitCode, 0) << edited.Err;
  const testing::ToolRun run =
      testing::RunTool({"import", Path("font.fnt"), "--from", Path("edited.png")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The same flip in memory gives the expected file; comparing all its bytes shows that nothing
  // else changed.
  SetCellInk(FontImageBytes(font.data(), kFontImageSize), FontKind::Text, 65, 5, 7, !wasInk);
  EXPECT_EQ(testing::ReadHostBytes(Path("font.fnt")), font);
}

TEST_F(SheetImportTest, TheSheetsFontsAndCodesAreTheOnesThatChange) {
  const std::vector<uint8_t> source = testing::PatternFont(8);
  testing::WriteHostFile(Path("source.fnt"), source);
  ASSERT_EQ(
      testing::RunTool({"export", Path("source.fnt"), "-o", Path("text.png"), "--font", "text"})
          .ExitCode,
      0);
  testing::WriteHostFile(Path("font.fnt"), testing::PatternFont(1));
  const testing::ToolRun header = testing::RunTool(
      {"import", Path("font.fnt"), "--from", Path("text.png"), "--font", "header"});
  EXPECT_EQ(header.ExitCode, 1);
  EXPECT_NE(header.Err.find("the sheet holds only the text font"), std::string::npos) << header.Err;
  const testing::ToolRun some = testing::RunTool(
      {"import", Path("font.fnt"), "--from", Path("text.png"), "--codes", "65-66"});
  ASSERT_EQ(some.ExitCode, 0) << some.Err;
  // Starting from the pattern first written also covers the refused import: had it changed header
  // glyphs in font.fnt, they would differ here.
  std::vector<uint8_t> expected = testing::PatternFont(1);
  // The range 65-66 includes both of its ends.
  for (uint8_t code : {65, 66}) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 20; ++x) {
        SetCellInk(FontImageBytes(expected.data(), kFontImageSize), FontKind::Text, code, x, y,
                   CellInk(ImageOf(source), FontKind::Text, code, x, y));
      }
    }
  }
  EXPECT_EQ(testing::ReadHostBytes(Path("font.fnt")), expected);
}

TEST(PngSheetTest, ThePngIsCompressedAndReadBackByImageMagick) {
  testing::HostFolder folder;
  const std::vector<uint8_t> png =
      EncodeSheetPng(DrawSheet(ImageOf(testing::PatternFont()), SheetOptions{true, true, false, 8}))
          .value();
  // 5120 x 1984 pixels at two bits each would be 2.5 MB stored.
  EXPECT_LT(png.size(), 1u << 20);
  testing::WriteHostFile(folder.Path / "sheet.png", png);
  // The size limit is checked before this point, so that part does not depend on ImageMagick.
  KALDIR_REQUIRE(testing::OnPath("identify"), "ImageMagick");
  const testing::ToolRun identify = testing::RunProgram(
      {"identify", "-format", "%w %h %m", (folder.Path / "sheet.png").string()}, folder.Path);
  EXPECT_EQ(identify.ExitCode, 0) << identify.Err;
  EXPECT_EQ(identify.Out, "5120 1984 PNG");
}

}  // namespace
}  // namespace kaldir
