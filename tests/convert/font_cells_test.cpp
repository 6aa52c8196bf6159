/*
 * Checks the functions that read and set pixels and undrawn bits in a raw font image. Reading is
 * compared with the glyph functions over the pattern font, writing with the exact bytes that
 * should change. The text form of the undrawn bits is checked in both directions.
 */
#include "convert/font_cells.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;

TEST(FontCellsTest, PixelsAgreeWithTheGlyphPixelTests) {
  const std::vector<uint8_t> font = PatternFont();
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    const HeaderGlyph header = GetHeaderGlyph(ImageOf(font), c);
    const TextGlyph text = GetTextGlyph(ImageOf(font), c);
    for (int y = 0; y < kTextGlyphHeight; ++y) {
      for (int x = 0; x < kTextGlyphWidth; ++x) {
        // The loops cover the larger text cell, so header pixels are compared only inside their
        // own cell.
        if (x < kHeaderGlyphWidth && y < kHeaderGlyphHeight) {
          ASSERT_EQ(CellInk(ImageOf(font), FontKind::Header, c, x, y), HeaderPixel(header, x, y));
        }
        ASSERT_EQ(CellInk(ImageOf(font), FontKind::Text, c, x, y), TextPixel(text, x, y));
      }
    }
  }
}

TEST(FontCellsTest, SettingAPixelOrTheUndrawnBitsChangesNothingElse) {
  struct Case {
    FontKind Kind;
    int X;
    int Y;
    std::size_t Byte;
    uint8_t Value;
  };
  // A header row takes 2 bytes and a text row 3, with the leftmost pixel in the top bit. Text
  // pixel (19, 15) is in byte 15 * 3 + 2 = 47 of its glyph, bit 0x80 >> 3 = 0x10, after the 4096
  // bytes of the header font.
  const Case cases[] = {
      {FontKind::Header, 0, 0, 0, 0x80},         {FontKind::Header, 11, 0, 1, 0x10},
      {FontKind::Header, 11, 7, 15, 0x10},       {FontKind::Text, 8, 0, 4096 + 1, 0x80},
      {FontKind::Text, 19, 15, 4096 + 47, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Byte);
    std::vector<uint8_t> font(kFontImageSize, 0);
    FontImageBytes image(font.data(), kFontImageSize);
    SetCellInk(image, c.Kind, 0, c.X, c.Y, true);
    SetCellInk(image, c.Kind, 0, c.X + 100, c.Y, true);  // outside the cell: ignored
    std::vector<uint8_t> expected(kFontImageSize, 0);
    expected[c.Byte] = c.Value;
    EXPECT_EQ(font, expected);
  }
  std::vector<uint8_t> font = PatternFont();
  FontImageBytes image(font.data(), kFontImageSize);
  const std::vector<uint8_t> before = font;
  SetUndrawnBits(image, FontKind::Text, 255, 15, 0x0A);
  EXPECT_EQ(font[16383], (before[16383] & 0xF0) | 0x0A);
  // With the one changed byte put back, comparing the whole image shows that no other byte moved.
  font[16383] = before[16383];
  EXPECT_EQ(font, before);
}

TEST(FontCellsTest, UndrawnBitsAsTextGoBothWays) {
  std::vector<uint8_t> font(kFontImageSize, 0);
  font[1] = 0x0F;   // header 0, row 0
  font[15] = 0x03;  // header 0, row 7
  EXPECT_EQ(UndrawnBitsText(ImageOf(font), FontKind::Header, 0), "f0000003");
  // One digit per row, row 0 first, in either case. A wrong length or another character gives no
  // value.
  EXPECT_EQ(ParseUndrawnBits("f0000003", 8), (std::vector<uint8_t>{15, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(ParseUndrawnBits("F000000A", 8), (std::vector<uint8_t>{15, 0, 0, 0, 0, 0, 0, 10}));
  EXPECT_FALSE(ParseUndrawnBits("f000000", 8).has_value());
  EXPECT_FALSE(ParseUndrawnBits("f000000g", 8).has_value());
}

}  // namespace
}  // namespace kaldir
