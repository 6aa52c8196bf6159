/*
 * Checks the PSF writer and reader against known bytes and against each other. Fonts come from
 * WritePsf2 or are built byte by byte by Psf1, are parsed through ReadOk and, where the drawn
 * result matters, go through PlaceGlyphs into a blank font image whose pixels are compared. The
 * last test packs a PSF 1 font with zlib and expects Gunzip to restore it, but to fail on too
 * small a limit or a cut stream.
 */
#include "convert/psf.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;
using testing::SamePixels;

// A parse error is recorded as a failure with its byte offset, and an empty font is returned. The
// test then goes on, so callers that index Glyphs need its size to be right first.
SourceFont ReadOk(std::span<const uint8_t> bytes) {
  auto parsed = ReadPsf(bytes);
  if (!parsed) {
    ADD_FAILURE() << "byte " << parsed.Error().ByteOffset.value_or(0) << ": "
                  << parsed.Error().Message;
    return {};
  }
  return *parsed;
}

TEST(PsfTest, RoundTripKeepsEveryDrawnPixel) {
  const std::vector<uint8_t> original = PatternFont();
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    SCOPED_TRACE(KindName(kind));
    const std::vector<uint8_t> psf = WritePsf2(ImageOf(original), kind);
    // Rows are padded to whole bytes: 12 pixels take 2 bytes, times 8 rows is 16; 20 pixels take
    // 3, times 16 rows is 48.
    const std::size_t glyphBytes = kind == FontKind::Header ? 16 : 48;
    EXPECT_EQ(psf[16], 0x00);  // 256 glyphs, little-endian
    EXPECT_EQ(psf[17], 0x01);
    EXPECT_EQ(psf[20], glyphBytes);
    const SourceFont font = ReadOk(psf);
    EXPECT_EQ(DefaultKindFor(font), kind);
    std::vector<uint8_t> rebuilt(kFontImageSize, 0);
    ImportOptions options;
    options.Kind = kind;
    const ImportSummary summary =
        PlaceGlyphs(font, options, FontImageBytes(rebuilt.data(), kFontImageSize));
    EXPECT_EQ(summary.Placed, 256);
    EXPECT_TRUE(SamePixels(original, rebuilt, kind));
  }
}

TEST(PsfTest, WritesTheUnicodeTableInCodeOrder) {
  const std::vector<uint8_t> blank(kFontImageSize, 0);
  const std::vector<uint8_t> psf = WritePsf2(ImageOf(blank), FontKind::Header);
  // The table follows the 32-byte PSF 2 header and 256 header glyphs of 16 bytes. Each glyph's
  // entry is UTF-8 text closed by 0xFF.
  const std::size_t table = 32 + 256 * 16;
  ASSERT_GT(psf.size(), table);
  // Code 0 is U+0000, code 1 the smiling face.
  EXPECT_EQ(std::vector<uint8_t>(psf.begin() + table, psf.begin() + table + 6),
            (std::vector<uint8_t>{0x00, 0xFF, 0xE2, 0x98, 0xBA, 0xFF}));
  EXPECT_EQ(psf.back(), 0xFF);
}

// A PSF 1 font of 256 glyphs, 8 x 4, whose glyph g has row 0 = g; optionally with a table
// that gives glyph 1 the letter A and glyph 2 ø and a sequence (a with a combining accent).
std::vector<uint8_t> Psf1(bool withTable) {
  std::vector<uint8_t> bytes = {0x36, 0x04, static_cast<uint8_t>(withTable ? 0x02 : 0x00), 4};
  for (int g = 0; g < 256; ++g) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(g), 0, 0, 0});
  }
  if (withTable) {
    for (int g = 0; g < 256; ++g) {
      if (g == 1) bytes.insert(bytes.end(), {0x41, 0x00});
      // Little-endian 16-bit units: U+00F8, then 0xFFFE, which opens a sequence, then U+0061 and
      // U+0301.
      if (g == 2) bytes.insert(bytes.end(), {0xF8, 0x00, 0xFE, 0xFF, 0x61, 0x00, 0x01, 0x03});
      // Glyphs without characters need this end mark too, because entries are matched to glyphs by
      // their order alone.
      bytes.insert(bytes.end(), {0xFF, 0xFF});
    }
  }
  return bytes;
}

TEST(PsfTest, ReadsPsf1WithAndWithoutAUnicodeTable) {
  const SourceFont plain = ReadOk(Psf1(false));
  ASSERT_EQ(plain.Glyphs.size(), 256u);
  EXPECT_EQ(plain.CellWidth, 8);
  EXPECT_EQ(plain.CellHeight, 4);
  EXPECT_EQ(plain.Glyphs[0x81].Codes, (std::vector<uint32_t>{0x81}));
  // 0x81 is 10000001 in binary, and the highest bit is the leftmost pixel: ink at x 0 and x 7.
  EXPECT_EQ(plain.Glyphs[0x81].Ink[0], 1);
  EXPECT_EQ(plain.Glyphs[0x81].Ink[7], 1);
  EXPECT_EQ(plain.Glyphs[0x81].Ink[1], 0);

  const SourceFont mapped = ReadOk(Psf1(true));
  EXPECT_EQ(mapped.Glyphs[1].Unicode, (std::vector<char32_t>{'A'}));
  EXPECT_EQ(mapped.Glyphs[2].Unicode, (std::vector<char32_t>{0xF8}));  // the sequence is left out
  std::vector<uint8_t> image(kFontImageSize, 0);
  ImportOptions options;
  options.Kind = FontKind::Header;
  PlaceGlyphs(mapped, options, FontImageBytes(image.data(), kFontImageSize));
  // A is glyph 1 (one pixel at x 7), ø glyph 2 (x 6); glyph 0x42, unmapped, keeps its place.
  EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Header, 'A', 7, 0));
  EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Header, 0x9B, 6, 0));
  EXPECT_TRUE(CellInk(ImageOf(image), FontKind::Header, 0x42, 1, 0));
  // Glyph 0x41 has ink at x 1 and x 7, glyph 1 at x 7 only. A blank x 1 therefore proves that the
  // table's choice beat the glyph's position.
  EXPECT_FALSE(CellInk(ImageOf(image), FontKind::Header, 0x41, 1, 0));
}

TEST(PsfTest, UncompressesGzip) {
  const std::vector<uint8_t> psf = Psf1(false);
  // The extra 32 bytes leave room for the gzip header and trailer, which are longer than the zlib
  // ones.
  std::vector<uint8_t> packed(compressBound(psf.size()) + 32);
  z_stream stream{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip wrapper.
  ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  stream.next_in = const_cast<Bytef*>(psf.data());
  stream.avail_in = static_cast<uInt>(psf.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);

  ASSERT_TRUE(IsGzip(packed));
  auto unpacked = Gunzip(packed, 1 << 20);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(*unpacked, psf);
  // The font unpacks to 4 + 256 * 4 = 1028 bytes, more than this limit of 100.
  EXPECT_FALSE(Gunzip(packed, 100));
  packed.resize(packed.size() / 2);
  EXPECT_FALSE(Gunzip(packed, 1 << 20));
}

}  // namespace
}  // namespace kaldir
