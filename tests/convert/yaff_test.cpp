/*
 * Sends font images out as yaff text and reads yaff text back, checking both directions. One test
 * takes a patterned image through WriteYaff, ReadYaff and PlaceGlyphs and compares the bytes; the
 * others look for exact pieces of written text, or feed hand-made text to the reader and inspect
 * the glyphs. Parsing goes through ReadOk, so a refused text is reported with its line and
 * message.
 */
#include "convert/yaff.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;

// Uses ADD_FAILURE because gtest's fatal assertions need a void function. After a refusal the
// caller carries on with an empty font, so a test must assert the glyph count before it indexes
// Glyphs.
SourceFont ReadOk(std::string_view text) {
  auto parsed = ReadYaff(text);
  if (!parsed) {
    ADD_FAILURE() << "line " << parsed.Error().Line.value_or(0) << ": " << parsed.Error().Message;
    return {};
  }
  return *parsed;
}

TEST(YaffTest, ExportThenImportGivesTheFontFileBackByteForByte) {
  const std::vector<uint8_t> original = PatternFont();
  // Both kinds are placed into this one zeroed image, so the final comparison can hold only after
  // both passes.
  std::vector<uint8_t> rebuilt(kFontImageSize, 0);
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    SCOPED_TRACE(KindName(kind));
    const SourceFont font = ReadOk(WriteYaff(ImageOf(original), kind, "PATTERN"));
    EXPECT_EQ(font.Kind, kind);
    ImportOptions options;
    options.Kind = DefaultKindFor(font);
    const ImportSummary summary =
        PlaceGlyphs(font, options, FontImageBytes(rebuilt.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, 256);
    EXPECT_EQ(summary.Cropped, 0);
  }
  EXPECT_EQ(rebuilt, original);
}

TEST(YaffTest, WritesLabelsRowsAndUndrawnBitsOnlyWhereSet) {
  std::vector<uint8_t> font(kFontImageSize, 0);
  font[16 * 0x91] = 0x80;      // header æ: leftmost pixel of row 0
  // A glyph takes 16 bytes, two per row, and 12 of the 16 bits are drawn. Offset 3 is the second
  // byte of row 1, whose low four bits hold 5; the text has one hex digit per row, hence 05000000.
  font[16 * 0x91 + 3] = 0x05;  // undrawn bits of row 1
  const std::string yaff = WriteYaff(ImageOf(font), FontKind::Header, "F");
  EXPECT_NE(yaff.find("\n0x91:\nu+00e6:\n    @...........\n    ............\n"), std::string::npos);
  EXPECT_NE(yaff.find("\n    kaldir-undrawn: 05000000\n\n0x92:"), std::string::npos);
  // The second search starts one character past the first hit, so finding nothing proves that a
  // single glyph carries the line.
  EXPECT_EQ(yaff.find("kaldir-undrawn", yaff.find("kaldir-undrawn") + 1), std::string::npos);
  EXPECT_NE(yaff.find("\n0xaf:\nu+00a4:\n"), std::string::npos);
  EXPECT_NE(yaff.find("cell-size: 12 8\n"), std::string::npos);
}

TEST(YaffTest, ReadsTheFormsOtherProgramsWrite) {
  const std::string text =
      "# a comment\r\n"
      "name: Other\r\n"
      "notice:\r\n"
      "    Two lines\r\n"
      "    of notice.\r\n"
      "\r\n"
      "0x41:\r\n"
      "u+0391:\r\n"
      "'A':\r\n"
      "\t.@.\r\n"
      "\t@.@\r\n"
      "\r\n"
      "\tshift-up: -1\r\n"
      "\r\n"
      "\u00e6:\r\n"
      "latin_small_ae:\r\n"
      "    @@\r\n"
      "\r\n"
      "space:\r\n"
      "    -\r\n"
      "\r\n"
      "66:\r\n"
      "    @\r\n";
  const SourceFont font = ReadOk(text);
  // The glyph of a tag alone reaches no code: it is counted, not kept.
  ASSERT_EQ(font.Glyphs.size(), 3u);
  EXPECT_EQ(font.Unreached, 1u);
  EXPECT_EQ(font.Glyphs[0].Codes, (std::vector<uint32_t>{0x41}));
  EXPECT_EQ(font.Glyphs[0].Unicode, (std::vector<char32_t>{0x391, 'A'}));
  EXPECT_EQ(font.Glyphs[0].Width, 3);
  EXPECT_EQ(font.Glyphs[0].Height, 2);
  // One byte per pixel, row after row: ".@." gives 0, 1, 0 and "@.@" gives 1, 0, 1.
  EXPECT_EQ(font.Glyphs[0].Ink, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(font.Glyphs[1].Unicode, (std::vector<char32_t>{0xE6}));
  EXPECT_EQ(font.Glyphs[2].Codes, (std::vector<uint32_t>{66}));
  // The text states no cell size; 3 by 2 is the size of its largest glyph.
  EXPECT_EQ(font.CellWidth, 3);
  EXPECT_EQ(font.CellHeight, 2);
}

// Code labels alone go by the characters the `encoding` before the glyphs gives them; without
// one, or with one kaldir-font does not know, by their position.
TEST(YaffTest, CodeLabelsTakeTheirCharactersFromTheEncoding) {
  struct Case {
    std::string Encoding;
    std::vector<char32_t> Unicode;  // of the glyph labelled 0xe9
    std::size_t AtControlCodes;     // 0x0a is one in ISO 8859, ◙ in code page 865
    std::size_t Kept;
  };
  const Case cases[] = {
      {"encoding: iso8859-2\n", {0xE9}, 1, 1},
      {"encoding: CP865\n", {0x398}, 0, 2},
      {"encoding: nonesuch\n", {}, 0, 2},
      {"", {}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Encoding);
    // The 0xe9 glyph comes first, so it stays at index 0 even when the 0x0a glyph is dropped.
    const SourceFont font = ReadOk(c.Encoding + "\n0xe9:\n    @\n\n0x0a:\n    @\n");
    EXPECT_EQ(font.AtControlCodes, c.AtControlCodes);
    ASSERT_EQ(font.Glyphs.size(), c.Kept);
    EXPECT_EQ(font.Glyphs[0].Unicode, c.Unicode);
    EXPECT_EQ(font.Glyphs[0].Codes, (std::vector<uint32_t>{0xE9}));
  }
}

}  // namespace
}  // namespace kaldir
