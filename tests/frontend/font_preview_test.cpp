/*
 * Checks that a string of character codes is drawn as a picture of font glyphs, with one byte for
 * each pixel, row after row. The fixture keeps an empty font image in which a test marks single
 * pixels; DrawFontPreview then has to show those marks at the right places and nothing else.
 */
#include "frontend/font_preview.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kaldir {
namespace {

// A font image with a few marked glyphs: each mark is one ink pixel, set through the font
// module's own glyph records, so the preview is checked against where the font keeps it.
class FontPreviewTest : public ::testing::Test {
 protected:
  // Reads the glyph, flips one pixel and writes it back, so other marks in it survive. Marking the
  // same pixel twice would clear it again.
  void MarkHeader(uint8_t code, int x, int y) {
    HeaderGlyph glyph = GetHeaderGlyph(Image(), code);
    ToggleHeaderPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), glyph);
    PutHeaderGlyph(FontImageBytes(image_), code, glyph);
  }
  void MarkText(uint8_t code, int x, int y) {
    TextGlyph glyph = GetTextGlyph(Image(), code);
    ToggleTextPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), glyph);
    PutTextGlyph(FontImageBytes(image_), code, glyph);
  }
  ConstFontImageBytes Image() const { return ConstFontImageBytes(image_); }

  // All zero at the start, so a glyph that was not marked shows no ink.
  std::array<uint8_t, kFontImageSize> image_{};
};

// An ink pixel counts as 1, so the sum is the number of marked pixels.
int InkCount(const FontPreview& preview) {
  int count = 0;
  for (uint8_t pixel : preview.Ink) count += pixel;
  return count;
}

TEST_F(FontPreviewTest, GlyphsFollowEachOtherInRowsOfTheColumnsGiven) {
  // Marks in the first and last corner show both where a glyph starts and how far it reaches.
  MarkHeader('A', 0, 0);
  MarkHeader('A', 11, 7);
  MarkHeader(0x91, 5, 3);  // æ
  MarkText('A', 19, 15);
  MarkText(0x9B, 3, 9);  // ø
  // The bits beyond the glyph's width are data, not pixels: they must not show.
  image_[HeaderGlyphOffset('A') + 1] |= 0x0F;
  image_[TextGlyphOffset('A') + 2] |= 0x0F;
  struct Case {
    const char* Name;
    PreviewFont Font;
    std::string Text;
    int MaxColumns;
    int Width, Height;
    std::vector<std::array<int, 2>> Ink;
  };
  // With "AA\x91" in 2 columns the third glyph opens a second row, so its mark (5, 3) lands at (5,
  // 3 + 8) = (5, 11). A column limit of 0 counts as 1. The A is written \x41 after another escape
  // because a hex escape would take a plain A as one more digit.
  const Case cases[] = {
      {"one header glyph", PreviewFont::Header, "A", 80, 12, 8, {{0, 0}, {11, 7}}},
      {"header glyphs side by side",
       PreviewFont::Header,
       "\x91\x41",
       80,
       24,
       8,
       {{5, 3}, {12, 0}, {23, 7}}},
      {"header glyphs in rows",
       PreviewFont::Header,
       "AA\x91",
       2,
       24,
       16,
       {{0, 0}, {11, 7}, {12, 0}, {23, 7}, {5, 11}}},
      {"text glyphs", PreviewFont::Text, "A\x9B", 80, 40, 16, {{19, 15}, {23, 9}}},
      {"one column at least", PreviewFont::Text, "\x9B\x41", 0, 20, 32, {{3, 9}, {19, 31}}},
      {"an empty glyph", PreviewFont::Text, "B", 80, 20, 16, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const FontPreview preview = DrawFontPreview(Image(), c.Font, c.Text, c.MaxColumns);
    ASSERT_EQ(preview.Width, c.Width);
    ASSERT_EQ(preview.Height, c.Height);
    // The size must be right before the pixels below are indexed.
    ASSERT_EQ(preview.Ink.size(), static_cast<std::size_t>(c.Width * c.Height));
    for (const auto& [x, y] : c.Ink) {
      EXPECT_EQ(preview.Ink[static_cast<std::size_t>(y * c.Width + x)], 1) << x << "," << y;
    }
    // The listed pixels are all set, so an equal total means that there is no ink anywhere else.
    EXPECT_EQ(InkCount(preview), static_cast<int>(c.Ink.size()));
  }
}

// No text gives a picture of 0 by 0, not one empty row of glyph height.
TEST_F(FontPreviewTest, AnEmptyTextIsAnEmptyPicture) {
  const FontPreview preview = DrawFontPreview(Image(), PreviewFont::Header, "", 10);
  EXPECT_EQ(preview.Width, 0);
  EXPECT_EQ(preview.Height, 0);
  EXPECT_TRUE(preview.Ink.empty());
}

}  // namespace
}  // namespace kaldir
