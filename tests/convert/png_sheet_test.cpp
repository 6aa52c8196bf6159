#include "convert/png_sheet.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"
#include "support/png_reader.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;

uint8_t At(const Sheet& sheet, int x, int y) {
  return sheet.Indices.at(static_cast<std::size_t>(y) * sheet.Width + static_cast<std::size_t>(x));
}

// Code 65 with its header glyph's corners and its text glyph's corners inked.
std::vector<uint8_t> CornerFont() {
  std::vector<uint8_t> font(kFontImageSize, 0);
  FontImageBytes image(font.data(), kFontImageSize);
  for (auto [x, y] : {std::pair{0, 0}, {11, 0}, {0, 7}, {11, 7}}) {
    SetCellInk(image, FontKind::Header, 65, x, y, true);
  }
  for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 15}, {19, 15}}) {
    SetCellInk(image, FontKind::Text, 65, x, y, true);
  }
  font[HeaderGlyphOffset(66) + 1] = 0x0F;  // undrawn bits only: nothing shows
  return font;
}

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
  EXPECT_EQ(InkCount(header), 16);
}

TEST(PngSheetTest, AGridPutsEveryCellInGreyLines) {
  const std::vector<uint8_t> font = CornerFont();
  const Sheet sheet = DrawSheet(ImageOf(font), SheetOptions{true, false, true, 3});
  // Cells of 36 x 24 pixels between lines on a pitch of 37 x 25.
  EXPECT_EQ(sheet.Width, 32u * 37 + 1);
  EXPECT_EQ(sheet.Height, 8u * 25 + 1);
  EXPECT_EQ(At(sheet, 0, 0), 2);
  EXPECT_EQ(At(sheet, 37, 10), 2);
  EXPECT_EQ(At(sheet, 10, 25), 2);
  // Code 65 is row 2, column 1: its cell starts at (38, 51).
  EXPECT_EQ(At(sheet, 38, 51), 1);
  EXPECT_EQ(At(sheet, 40, 53), 1);
  EXPECT_EQ(At(sheet, 41, 54), 0);
  EXPECT_EQ(At(sheet, 38 + 33, 51 + 21), 1);
  EXPECT_EQ(InkCount(sheet), 4 * 9);
}

TEST(PngSheetTest, EncodesBlackOnWhite) {
  const std::vector<uint8_t> font = CornerFont();
  const Sheet sheet = DrawSheet(ImageOf(font), SheetOptions{});
  const testing::DecodedPng png = testing::DecodePng(EncodeSheetPng(sheet));
  EXPECT_EQ(png.Width, sheet.Width);
  EXPECT_EQ(png.Height, sheet.Height);
  ASSERT_GE(png.Palette.size(), 2u);
  EXPECT_EQ(png.Palette[0], 0xFFFFFFFFu);
  EXPECT_EQ(png.Palette[1], 0xFF000000u);
  EXPECT_EQ(png.Indices, sheet.Indices);
}

}  // namespace
}  // namespace kaldir
