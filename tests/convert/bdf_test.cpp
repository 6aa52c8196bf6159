#include "convert/bdf.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;
using testing::SamePixels;

SourceFont ReadOk(std::string_view text) {
  auto parsed = ReadBdf(text);
  if (const auto* error = std::get_if<InputError>(&parsed)) {
    ADD_FAILURE() << "line " << error->Line.value_or(0) << ": " << error->Message;
    return {};
  }
  return std::get<SourceFont>(parsed);
}

TEST(BdfTest, RoundTripKeepsEveryDrawnPixelAndNoUndrawnBit) {
  const std::vector<uint8_t> original = PatternFont();
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    SCOPED_TRACE(KindName(kind));
    std::vector<uint8_t> rebuilt(kFontImageSize, 0xFF);
    const SourceFont font = ReadOk(WriteBdf(ImageOf(original), kind, "PATTERN"));
    EXPECT_EQ(DefaultKindFor(font), kind);
    ImportOptions options;
    options.Kind = kind;
    const ImportSummary summary =
        PlaceGlyphs(font, options, FontImageBytes(rebuilt.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, 256);
    EXPECT_EQ(summary.Cropped, 0);
    EXPECT_TRUE(SamePixels(original, rebuilt, kind));
    for (int code = 0; code < 256; ++code) {
      for (int y = 0; y < ShapeOf(kind).Height; ++y) {
        ASSERT_EQ(UndrawnBits(ImageOf(rebuilt), kind, static_cast<uint8_t>(code), y), 0);
      }
    }
  }
}

TEST(BdfTest, WritesAUnicodeFontWithTheCellAsBoundingBox) {
  std::vector<uint8_t> font(kFontImageSize, 0);
  font[4096 + 48 * 0x41] = 0xFF;
  font[4096 + 48 * 0x41 + 2] = 0xFF;  // the low four bits are undrawn: written clear
  const std::string bdf = WriteBdf(ImageOf(font), FontKind::Text, "ORBALON");
  EXPECT_TRUE(bdf.starts_with("STARTFONT 2.1\n"));
  EXPECT_NE(bdf.find("\nFONTBOUNDINGBOX 20 16 0 -4\n"), std::string::npos);
  EXPECT_NE(bdf.find("\nCHARSET_REGISTRY \"ISO10646\"\n"), std::string::npos);
  EXPECT_NE(bdf.find("\nFAMILY_NAME \"ORBALON Text\"\n"), std::string::npos);
  EXPECT_NE(bdf.find("STARTCHAR uni0041\nENCODING 65\nSWIDTH 1200 0\nDWIDTH 20 0\n"
                     "BBX 20 16 0 -4\nBITMAP\nFF00F0\n000000\n"),
            std::string::npos);
  EXPECT_NE(bdf.find("STARTCHAR uni263A\nENCODING 9786\n"), std::string::npos);
  EXPECT_NE(bdf.find("STARTCHAR uni00A4\nENCODING 164\n"), std::string::npos);
  EXPECT_TRUE(bdf.ends_with("ENDCHAR\nENDFONT\n"));
}

// A small font of another program: ascent 3, descent 1, a glyph that dips below the baseline
// and one that does not fit a header cell.
constexpr std::string_view kSmallFont =
    "STARTFONT 2.1\n"
    "FONT -misc-small\n"
    "SIZE 4 75 75\n"
    "FONTBOUNDINGBOX 4 4 0 -1\n"
    "STARTPROPERTIES 4\n"
    "CHARSET_REGISTRY \"ISO8859\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "FONT_ASCENT 3\n"
    "FONT_DESCENT 1\n"
    "ENDPROPERTIES\n"
    "CHARS 3\n"
    "STARTCHAR g\n"
    "ENCODING 103\n"
    "DWIDTH 4 0\n"
    "BBX 2 2 1 -1\n"
    "BITMAP\n"
    "C0\n"
    "40\n"
    "ENDCHAR\n"
    "STARTCHAR aelig\n"
    "ENCODING 230\n"
    "BBX 14 1 0 2\n"
    "BITMAP\n"
    "8004\n"
    "ENDCHAR\n"
    "STARTCHAR cent\n"
    "ENCODING 162\n"
    "BBX 1 1 0 0\n"
    "BITMAP\n"
    "80\n"
    "ENDCHAR\n"
    "ENDFONT\n";

TEST(BdfTest, PlacesGlyphsByBoundingBoxAndBaselineAndCountsWhatIsCropped) {
  const SourceFont font = ReadOk(kSmallFont);
  EXPECT_EQ(font.Ascent, 3);
  std::vector<uint8_t> image(kFontImageSize, 0);
  ImportOptions options;
  options.Kind = FontKind::Header;  // baseline under row 6: row 6 is the lowest above it
  const ImportSummary summary =
      PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
  EXPECT_EQ(summary.Placed, 2);
  EXPECT_EQ(summary.Cropped, 1);      // æ is 14 wide
  EXPECT_EQ(summary.WithoutCode, 1);  // ¢ is not in code page 865
  auto ink = [&](uint8_t code, int x, int y) {
    return CellInk(ImageOf(image), FontKind::Header, code, x, y);
  };
  // g: its box's top row is one above the baseline, its bottom row is below it.
  EXPECT_TRUE(ink('g', 1, 6) && ink('g', 2, 6) && ink('g', 2, 7));
  EXPECT_FALSE(ink('g', 1, 7) || ink('g', 0, 6) || ink('g', 1, 5));
  // æ stands two rows above the baseline; its pixel at x 13 is cropped.
  EXPECT_TRUE(ink(0x91, 0, 4));
  EXPECT_FALSE(ink(0x91, 11, 4));
}

TEST(BdfTest, AFontThatIsNotUnicodePlacesGlyphsByTheirEncoding) {
  std::string text(kSmallFont);
  text.replace(text.find("\"ISO8859\""), 9, "\"IBM-CP865\"");
  const SourceFont font = ReadOk(text);
  ASSERT_EQ(font.Glyphs.size(), 3u);
  EXPECT_TRUE(font.Glyphs[2].Unicode.empty());
  EXPECT_EQ(font.Glyphs[2].Codes, (std::vector<uint32_t>{162}));
}

}  // namespace
}  // namespace kaldir
