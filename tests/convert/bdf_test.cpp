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
  if (!parsed) {
    ADD_FAILURE() << "line " << parsed.Error().Line.value_or(0) << ": " << parsed.Error().Message;
    return {};
  }
  return *parsed;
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

// A BDF font of 8 x 8 cells whose glyph at encoding e has one ink pixel at (e % 8, e / 8 % 8),
// with the character set and properties given.
std::string MarkedBdf(const std::string& registry, const std::string& encoding,
                      const std::vector<uint32_t>& codes, const std::string& extra = "") {
  std::string text = "STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\n";
  text += "STARTPROPERTIES 4\nCHARSET_REGISTRY \"" + registry + "\"\nCHARSET_ENCODING \"" +
          encoding + "\"\nFONT_ASCENT 8\nFONT_DESCENT 0\n" + extra + "ENDPROPERTIES\n";
  text += "CHARS " + std::to_string(codes.size()) + "\n";
  for (uint32_t code : codes) {
    text += "STARTCHAR g\nENCODING " + std::to_string(code) + "\nBBX 8 8 0 0\nBITMAP\n";
    for (uint32_t y = 0; y < 8; ++y) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      const unsigned row = y == code / 8 % 8 ? 0x80u >> (code % 8) : 0;
      text += {kDigits[row >> 4], kDigits[row & 15], '\n'};
    }
    text += "ENDCHAR\n";
  }
  return text + "ENDFONT\n";
}

// Where the glyphs of a font in each kind of character set go: by the character the set gives
// their encoding; a glyph at a control code nowhere; with --by-code, by the encoding itself; in
// a set kaldir-font does not know, by the encoding. Codes no glyph reaches keep their glyphs.
TEST(BdfTest, GlyphsGoByTheCharactersOfTheFontsCharacterSet) {
  struct Case {
    std::string Name;
    std::string Registry;
    std::string Encoding;
    std::vector<uint32_t> Codes;
    GlyphMatch Match;
    std::vector<std::pair<uint8_t, uint32_t>> Placed;  // code of the font file, source encoding
    int AtControlCodes;
    int WithoutCode;
    int ByPosition;
  };
  constexpr GlyphMatch kByCharacter = GlyphMatch::ByCharacter;
  const std::vector<uint32_t> latin = {0x00, 0x01, 0x1F, 0x41, 0x7F, 0x85, 0xC5, 0xA4};
  const Case cases[] = {
      {"ISO 8859-1",
       "ISO8859",
       "1",
       latin,
       kByCharacter,
       {{'A', 0x41}, {0x8F, 0xC5}, {0xAF, 0xA4}},
       5,
       0,
       0},
      {"ISO 8859-1 by code",
       "ISO8859",
       "1",
       latin,
       GlyphMatch::ByCode,
       {{0x00, 0x00},
        {0x01, 0x01},
        {0x1F, 0x1F},
        {'A', 0x41},
        {0x7F, 0x7F},
        {0x85, 0x85},
        {0xC5, 0xC5},
        {0xA4, 0xA4}},
       0,
       0,
       8},
      {"ISO 8859-2",
       "ISO8859",
       "2",
       {0xA3, 0xE9, 0xC4, 0x0A},
       kByCharacter,
       {{0x82, 0xE9}, {0x8E, 0xC4}},
       1,
       1,
       0},
      {"KOI8-R",
       "KOI8",
       "R",
       {0x80, 0x9C, 0x7F},
       kByCharacter,
       {{0xC4, 0x80}, {0xF8, 0x9C}},
       1,
       0,
       0},
      {"ISO 10646",
       "ISO10646",
       "1",
       {0x263A, 0x01, 0x2302, 0x00, 0x4E00},
       kByCharacter,
       {{0x01, 0x263A}, {0x7F, 0x2302}},
       2,
       1,
       0},
      {"JIS X 0208",
       "JISX0208.1983",
       "0",
       {0x2821, 0x2121},
       kByCharacter,
       {{0xC4, 0x2821}},
       0,
       1,
       0},
      {"a set not known",
       "FontSpecific",
       "0",
       {0x01, 0x41, 0x300},
       kByCharacter,
       {{0x01, 0x01}, {'A', 0x41}},
       0,
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto parsed = ReadBdf(MarkedBdf(c.Registry, c.Encoding, c.Codes), c.Match);
    ASSERT_TRUE(parsed) << parsed.Error().Message;
    std::vector<uint8_t> image = PatternFont();
    ImportOptions options;
    options.Kind = FontKind::Header;
    options.VAlign = VerticalAlign::Top;
    const ImportSummary summary =
        PlaceGlyphs(*parsed, options, FontImageBytes(image.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, static_cast<int>(c.Placed.size()));
    EXPECT_EQ(summary.AtControlCodes, c.AtControlCodes);
    EXPECT_EQ(summary.WithoutCode, c.WithoutCode);
    EXPECT_EQ(summary.ByPosition, c.ByPosition);
    EXPECT_EQ(summary.Kept.size(), 256 - c.Placed.size());
    std::vector<uint8_t> expected = PatternFont();
    for (const auto& [code, encoding] : c.Placed) {
      std::span<uint8_t> glyph =
          GlyphBytes(FontImageBytes(expected.data(), kFontImageSize), FontKind::Header, code);
      std::fill(glyph.begin(), glyph.end(), uint8_t{0});
      SetCellInk(FontImageBytes(expected.data(), kFontImageSize), FontKind::Header, code,
                 static_cast<int>(encoding % 8), static_cast<int>(encoding / 8 % 8), true);
    }
    EXPECT_EQ(image, expected);
  }
}

// A font kaldir-font wrote (it says so with KALDIR_FONT) gives code 0x00 as U+0000, which is
// then that code's character, not a control code.
TEST(BdfTest, AnEncodingOutOfRangeIsAnErrorNamingItsLine) {
  // 4294967361 is 2^32 + 65: cut to 32 bits it would be A and replace it.
  for (const std::string code : {"4294967361", "1114112", "-2", "-1 4294967361"}) {
    SCOPED_TRACE(code);
    std::string text = MarkedBdf("", "", {65, 66});
    text.replace(text.find("ENCODING 66"), 11, "ENCODING " + code);
    const auto parsed = ReadBdf(text);
    ASSERT_FALSE(parsed);
    const InputError& error = parsed.Error();
    EXPECT_EQ(error.Line, 26u);
    EXPECT_TRUE(error.Message.starts_with("ENCODING ")) << error.Message;
    EXPECT_NE(error.Message.find("out of range"), std::string::npos) << error.Message;
  }
}

TEST(BdfTest, AFontWeWroteKeepsCodeZero) {
  for (bool ours : {false, true}) {
    SCOPED_TRACE(ours);
    const std::string text =
        MarkedBdf("ISO10646", "1", {0x00, 0x41}, ours ? "KALDIR_FONT \"header\"\n" : "");
    auto parsed = ReadBdf(text);
    ASSERT_TRUE(parsed);
    std::vector<uint8_t> image(kFontImageSize, 0);
    const ImportSummary summary =
        PlaceGlyphs(*parsed, ImportOptions{}, FontImageBytes(image.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, ours ? 2 : 1);
    EXPECT_EQ(summary.AtControlCodes, ours ? 0 : 1);
  }
}

}  // namespace
}  // namespace kaldir
