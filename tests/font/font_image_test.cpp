/*
 * Pins down the byte layout of a font image and the operations on single glyphs. An image is 256
 * header glyphs of 16 bytes followed by 256 text glyphs of 48 bytes, 16384 bytes in all. The first
 * tests check where a code's two glyphs lie and that reading and writing a pair touch just those
 * bytes; the others work on loose glyph records, which start out all zero. Throughout, the low
 * four bits at the end of a row are stored but not drawn, and each operation has its own rule for
 * them.
 */
#include "font/font_image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kaldir {
namespace {

// Neighbouring bytes differ, as the values go 3, 10, 17 and so on, wrapping at 256; a glyph read
// one byte off is noticed.
std::vector<uint8_t> PatternImage() {
  std::vector<uint8_t> image(kFontImageSize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

TEST(FontImageTest, GlyphAddresses) {
  struct Case {
    uint8_t Code;
    std::size_t Header;
    std::size_t Text;
  };
  // Code 65 gives 65 * 16 = 1040 for the header glyph and 4096 + 65 * 48 = 7216 for the text
  // glyph.
  const Case cases[] = {{0, 0, 4096}, {1, 16, 4144}, {65, 1040, 7216}, {255, 4080, 16336}};
  auto image = PatternImage();
  const ConstFontImageBytes bytes(image.data(), kFontImageSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Code));
    EXPECT_EQ(HeaderGlyphOffset(c.Code), c.Header);
    EXPECT_EQ(TextGlyphOffset(c.Code), c.Text);
    const GlyphPair pair = GetGlyphPair(bytes, c.Code);
    EXPECT_EQ(pair.Header.Bytes[0], image[c.Header]);
    EXPECT_EQ(pair.Header.Bytes[15], image[c.Header + 15]);
    EXPECT_EQ(pair.Text.Bytes[0], image[c.Text]);
    EXPECT_EQ(pair.Text.Bytes[47], image[c.Text + 47]);
  }
  // The last text glyph ends exactly at the end of the file.
  EXPECT_EQ(TextGlyphOffset(255) + kTextGlyphSize, kFontImageSize);
}

TEST(FontImageTest, PutGlyphPairWritesOnlyItsOwn64Bytes) {
  auto image = PatternImage();
  const auto before = image;
  GlyphPair pair;
  // The two halves get different fillings, so a pair written the wrong way round fails.
  pair.Header.Bytes.fill(0xAA);
  pair.Text.Bytes.fill(0x55);
  PutGlyphPair(FontImageBytes(image.data(), kFontImageSize), 200, pair);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // For code 200 the header glyph starts at 200 * 16 = 3200 and the text glyph at 4096 + 200 *
    // 48 = 13696.
    const bool inHeader = i >= 3200 && i < 3216;
    const bool inText = i >= 13696 && i < 13744;
    const uint8_t expected = inHeader ? 0xAA : inText ? 0x55 : before[i];
    ASSERT_EQ(image[i], expected) << "byte " << i;
  }
}

// A header row is two bytes, high byte first, and pixel x is bit 15 - x; the 12 pixels end at bit
// 4.
TEST(FontImageTest, HeaderPixelsAreBigEndianRowsFromBit15) {
  HeaderGlyph glyph;
  glyph.Bytes[0] = 0x80;  // row 0: leftmost pixel
  glyph.Bytes[1] = 0x10;  // row 0: rightmost pixel (bit 4)
  glyph.Bytes[3] = 0x0F;  // row 1: undrawn bits only
  EXPECT_TRUE(HeaderPixel(glyph, 0, 0));
  EXPECT_TRUE(HeaderPixel(glyph, 11, 0));
  for (int x = 1; x < 11; ++x) EXPECT_FALSE(HeaderPixel(glyph, x, 0)) << x;
  for (int x = 0; x < 12; ++x) EXPECT_FALSE(HeaderPixel(glyph, x, 1)) << x;
}

TEST(FontImageTest, TextPixelsAreMsbFirstAcrossThreeBytes) {
  TextGlyph glyph;
  glyph.Bytes[0] = 0x80;
  glyph.Bytes[2] = 0x10;
  glyph.Bytes[5] = 0x0F;  // row 1: undrawn bits only
  // Row 1 starts at byte 3; pixel 15 is the last bit of the row's second byte, hence byte 4 and
  // 0x01.
  glyph.Bytes[4] = 0x01;  // row 1: pixel 15
  EXPECT_TRUE(TextPixel(glyph, 0, 0));
  EXPECT_TRUE(TextPixel(glyph, 19, 0));
  for (int x = 1; x < 19; ++x) EXPECT_FALSE(TextPixel(glyph, x, 0)) << x;
  for (int x = 0; x < 20; ++x) EXPECT_EQ(TextPixel(glyph, x, 1), x == 15) << x;
}

TEST(FontImageTest, ToggleFlipsExactlyOneBit) {
  struct HeaderCase {
    uint8_t X, Y;
    std::size_t Byte;
    uint8_t Value;
  };
  // The byte is 2 * Y + X / 8 and the bit 0x80 >> (X % 8): (8, 3) gives byte 7 and 0x80, (7, 2)
  // gives byte 4 and 0x01.
  const HeaderCase headerCases[] = {
      {0, 0, 0, 0x80}, {11, 0, 1, 0x10}, {11, 7, 15, 0x10}, {8, 3, 7, 0x80}, {7, 2, 4, 0x01}};
  for (const HeaderCase& c : headerCases) {
    // The casts to int make the message show numbers; a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << "header (" << int(c.X) << ", " << int(c.Y) << ")");
    HeaderGlyph glyph;
    ToggleHeaderPixel(c.X, c.Y, glyph);
    HeaderGlyph expected;
    expected.Bytes[c.Byte] = c.Value;
    EXPECT_EQ(glyph, expected);
    EXPECT_TRUE(HeaderPixel(glyph, c.X, c.Y));
    ToggleHeaderPixel(c.X, c.Y, glyph);
    EXPECT_EQ(glyph, HeaderGlyph{});
  }
  struct TextCase {
    uint8_t X, Y;
    std::size_t Byte;
    uint8_t Value;
  };
  // With three bytes to a row, (19, 15) is byte 3 * 15 + 2 = 47 and bit 0x80 >> 3 = 0x10.
  const TextCase textCases[] = {
      {0, 0, 0, 0x80}, {8, 0, 1, 0x80}, {19, 15, 47, 0x10}, {16, 1, 5, 0x80}, {7, 2, 6, 0x01}};
  for (const TextCase& c : textCases) {
    SCOPED_TRACE(testing::Message() << "text (" << int(c.X) << ", " << int(c.Y) << ")");
    TextGlyph glyph;
    // The header cases set a bit in an empty glyph; these start from a full one, so that clearing
    // a bit is tested as well.
    glyph.Bytes.fill(0xFF);
    ToggleTextPixel(c.X, c.Y, glyph);
    TextGlyph expected;
    expected.Bytes.fill(0xFF);
    expected.Bytes[c.Byte] = static_cast<uint8_t>(0xFF ^ c.Value);
    EXPECT_EQ(glyph, expected);
    EXPECT_FALSE(TextPixel(glyph, c.X, c.Y));
  }
}

TEST(FontImageTest, InverseKeepsUndrawnBitsAndWipeClearsThem) {
  HeaderGlyph header;
  InverseHeaderGlyph(header);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(header.Bytes[2 * y], 0xFF);
    // Only the upper four bits of a row's second byte are pixels, so an empty row becomes FF F0.
    EXPECT_EQ(header.Bytes[2 * y + 1], 0xF0);
  }
  InverseHeaderGlyph(header);
  EXPECT_EQ(header, HeaderGlyph{});

  HeaderGlyph lowBits;
  lowBits.Bytes[1] = 0x0F;  // a row with only undrawn bits set shows no ink
  for (int x = 0; x < 12; ++x) EXPECT_FALSE(HeaderPixel(lowBits, x, 0));
  InverseHeaderGlyph(lowBits);
  EXPECT_EQ(lowBits.Bytes[0], 0xFF);
  // The undrawn 0x0F stays and the drawn 0xF0 is added, which makes 0xFF.
  EXPECT_EQ(lowBits.Bytes[1], 0xFF);
  WipeHeaderGlyph(lowBits);
  // Wiping, unlike inverting, clears the undrawn bits as well.
  EXPECT_EQ(lowBits, HeaderGlyph{});

  TextGlyph text;
  text.Bytes[2] = 0x0A;
  InverseTextGlyph(text);
  EXPECT_EQ(text.Bytes[0], 0xFF);
  EXPECT_EQ(text.Bytes[1], 0xFF);
  // 0x0A with its upper four bits flipped is 0xFA; a second inversion brings back 0x0A.
  EXPECT_EQ(text.Bytes[2], 0xFA);
  EXPECT_EQ(text.Bytes[47], 0xF0);
  for (int x = 0; x < 20; ++x) EXPECT_TRUE(TextPixel(text, x, 15));
  InverseTextGlyph(text);
  EXPECT_EQ(text.Bytes[2], 0x0A);
  WipeTextGlyph(text);
  EXPECT_EQ(text, TextGlyph{});
}

}  // namespace
}  // namespace kaldir
