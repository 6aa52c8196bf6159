/*
 * Checks the encoder of indexed PNG pictures by decoding its output and comparing header, palette
 * and pixels with what went in. The encoding tests work on bytes in memory. The last test sends a
 * picture through an in-memory file system and compares the stored file with the encoder's own
 * output, so it leans on the earlier tests for the content. A refusal shows as an empty optional
 * from the encoder and as a status with a code or message from the writer.
 */
#include "host/png_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/memory_file_system.hpp"
#include "support/png_reader.hpp"

namespace kaldir {
namespace {

using testing::DecodedPng;
using testing::DecodePng;

TEST(EncodeIndexedPng, DecodesBackToTheSamePixels) {
  std::vector<uint32_t> vgaPalette;
  // Multiplying by 0x111111 repeats the 4-bit value in both halves of red, green and blue: 5 gives
  // 0xFF555555 and 15 gives 0xFFFFFFFF.
  for (uint32_t i = 0; i < 16; ++i) vgaPalette.push_back(0xFF000000u | (i * 0x00111111u));
  std::vector<uint32_t> twoColours = {0xFF000000, 0xFFFFFFFF};
  std::vector<uint32_t> fullPalette;
  for (uint32_t i = 0; i < 256; ++i) fullPalette.push_back(0xFF000000u | (i << 8));

  struct Case {
    const char* Name;
    uint32_t Width;
    uint32_t Height;
    const std::vector<uint32_t>* Palette;
    // Bits a pixel expected in the header; the table's palettes of 2, 16 and 256 colours just fill
    // 1, 4 and 8 bits.
    uint8_t BitDepth;
  };
  const Case cases[] = {
      {"odd width, 16 colours", 3, 2, &vgaPalette, 4},
      {"the whole screen", 640, 480, &vgaPalette, 4},
      {"two colours", 11, 3, &twoColours, 1},
      {"256 colours", 7, 5, &fullPalette, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> indices(std::size_t{c.Width} * c.Height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // The row number shifts the pattern: 640 * 7 is a multiple of 16, so without it the rows of
      // the big picture would be alike and swapped rows would go unnoticed. With it the second row
      // starts at 4481 % 16 = 1.
      indices[i] = static_cast<uint8_t>((i * 7 + i / c.Width) % c.Palette->size());
    }
    const std::optional<std::vector<uint8_t>> png =
        EncodeIndexedPng(c.Width, c.Height, indices, *c.Palette);
    ASSERT_TRUE(png.has_value());
    const DecodedPng decoded = DecodePng(*png);
    // libpng may split the compressed rows over several IDAT chunks.
    std::vector<std::string> chunks = decoded.ChunkTypes;
    // Drops adjacent repeats alone, so a chunk in the wrong place still fails the comparison.
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(decoded.Width, c.Width);
    EXPECT_EQ(decoded.Height, c.Height);
    EXPECT_EQ(decoded.BitDepth, c.BitDepth);
    EXPECT_EQ(decoded.ColourType, 3);
    EXPECT_EQ(decoded.Compression, 0);
    EXPECT_EQ(decoded.Filter, 0);
    EXPECT_EQ(decoded.Interlace, 0);
    EXPECT_EQ(decoded.Palette, *c.Palette);
    EXPECT_EQ(decoded.Indices, indices);
  }
}

// A screen of the editor's kind (large areas of one colour, a frame, rows of small glyphs)
// compresses to a few kilobytes, where 4 bits a pixel stored would take 153,600 bytes.
TEST(EncodeIndexedPng, AScreenPictureIsCompressed) {
  std::vector<uint8_t> screen(640u * 480u, 1);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      const bool frame = x < 4 || x >= 636 || y < 4 || y >= 476 || y == 80;
      const bool glyphInk = y > 100 && y < 400 && (x * 7 + y * 3) % 11 < 3 && (y / 10) % 2 == 0;
      if (frame) screen[y * 640 + x] = 15;
      // Set after the frame, so ink wins where the two meet at the left and right edges.
      if (glyphInk) screen[y * 640 + x] = 14;
    }
  }
  std::vector<uint32_t> palette(16, 0xFF000000);
  for (uint32_t i = 0; i < 16; ++i) palette[i] |= i * 0x00101010u;
  const std::optional<std::vector<uint8_t>> png = EncodeIndexedPng(640, 480, screen, palette);
  ASSERT_TRUE(png.has_value());
  EXPECT_LT(png->size(), 16000u);
  EXPECT_EQ(DecodePng(*png).Indices, screen);
}

TEST(EncodeIndexedPng, RefusesWhatItCannotEncode) {
  const std::vector<uint32_t> palette(16, 0xFF000000);
  const std::vector<uint32_t> tooLarge(257, 0xFF000000);
  const std::vector<uint8_t> six(6, 0);
  // Sixteen colours allow the indices 0 to 15, so 16 is the first one outside.
  const std::vector<uint8_t> outside = {0, 1, 2, 3, 4, 16};
  struct Case {
    const char* Name;
    uint32_t Width;
    uint32_t Height;
    const std::vector<uint8_t>* Indices;
    // A span, so that a case can pass {} for an empty palette.
    std::span<const uint32_t> Palette;
  };
  const Case cases[] = {
      {"no width", 0, 6, &six, palette},
      {"more pixels than indices", 4, 2, &six, palette},
      {"fewer pixels than indices", 5, 1, &six, palette},
      {"an index outside the palette", 3, 2, &outside, palette},
      {"no palette", 3, 2, &six, {}},
      {"palette of 257 colours", 3, 2, &six, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(EncodeIndexedPng(c.Width, c.Height, *c.Indices, c.Palette).has_value());
  }
}

TEST(WriteIndexedPng, WritesTheEncodedFileOrSaysWhyNot) {
  const std::vector<uint32_t> palette = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000};
  const std::vector<uint8_t> indices = {0, 1, 2, 2, 1, 0};
  MemoryFileSystem host;
  host.AddFile("/f/screen.png", "an older picture, longer than the new one will be");
  ASSERT_TRUE(WriteIndexedPng(host, "/f/screen.png", 3, 2, indices, palette));
  const std::vector<uint8_t> png = EncodeIndexedPng(3, 2, indices, palette).value();
  // Comparing the whole file also shows that no tail of the longer old text is left.
  EXPECT_EQ(host.FileBytes("/f/screen.png"), std::string(png.begin(), png.end()));

  EXPECT_EQ(WriteIndexedPng(host, "/f/no/such/x.png", 3, 2, indices, palette).Code(), ENOENT);
  const HostStatus unencodable = WriteIndexedPng(host, "/f/bad.png", 4, 2, indices, palette);
  EXPECT_EQ(unencodable.Error().Message(), "the picture cannot be encoded as PNG");
  // The PNG signature alone takes 8 bytes, so the space runs out part way through the file.
  host.SpaceLeft = 10;
  EXPECT_EQ(WriteIndexedPng(host, "/f/full.png", 3, 2, indices, palette).Code(), ENOSPC);
  EXPECT_EQ(host.Names("/f"), std::vector<std::string>{"screen.png"});  // nothing half written
  EXPECT_EQ(host.OpenDescriptors(), 0u);
}

}  // namespace
}  // namespace kaldir
