/*
 * Takes a PNG held in memory apart into its header fields, palette and one index per pixel.
 * DecodePng walks the chunks and joins their IDAT data, InflateStored unwraps that into filtered
 * rows, and DecodePng then splits the rows into indices. The expectations are non-fatal, so a
 * mismatch fails the running test but the code goes on; explicit size checks therefore guard the
 * later reads, and a broken file yields a partly filled result.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/png_writer.hpp"

namespace kaldir::testing {

// A reader for the PNG files our writer makes (indexed colour, stored deflate blocks) that
// checks, with GoogleTest expectations, everything a decoder would: signature, chunk CRCs,
// zlib header, block lengths and the Adler-32.

inline uint32_t BigEndian32(const std::vector<uint8_t>& bytes, std::size_t at) {
  // The caller must make sure that four bytes exist from `at`. Bytes 00 00 01 2C give 300.
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
         (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// What a PNG decoder needs of the file, read back with every check that applies to it.
struct DecodedPng {
  // In file order, with repeats; a chunk whose CRC is wrong is still listed.
  std::vector<std::string> ChunkTypes;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColourType = 0;
  // PNG defines only 0 for compression and filter, so 0xFF shows that no IHDR was read.
  uint8_t Compression = 0xFF;
  uint8_t Filter = 0xFF;
  uint8_t Interlace = 0xFF;
  std::vector<uint32_t> Palette;  // 0xFFRRGGBB
  std::vector<uint8_t> Indices;   // one byte per pixel
};

// Inflates a zlib stream made only of stored blocks, checking every length and the Adler-32.
inline std::vector<uint8_t> InflateStored(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  EXPECT_GE(stream.size(), 6u);
  if (stream.size() < 6) return out;
  EXPECT_EQ(stream[0] & 0x0F, 8) << "compression method deflate";
  // The two bytes, read as a big-endian number, must be a multiple of 31: 0x78 0x01 is 30721 = 31
  // * 991.
  EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0) << "header check bits";
  std::size_t pos = 2;
  bool last = false;
  while (!last) {
    // A stored block's header takes five whole bytes: the flag bits padded to a byte, then the
    // length and its complement.
    if (pos + 5 > stream.size()) {
      ADD_FAILURE() << "stream ends inside a block header";
      return out;
    }
    last = (stream[pos] & 1) != 0;
    EXPECT_EQ((stream[pos] >> 1) & 3, 0) << "only stored blocks are expected";
    // Deflate stores lengths low byte first, unlike PNG's chunk fields: 05 00 is 5, with the
    // complement FA FF.
    const uint16_t length = static_cast<uint16_t>(stream[pos + 1] | (stream[pos + 2] << 8));
    const uint16_t inverse = static_cast<uint16_t>(stream[pos + 3] | (stream[pos + 4] << 8));
    EXPECT_EQ(static_cast<uint16_t>(~length), inverse);
    pos += 5;
    if (pos + length > stream.size()) {
      ADD_FAILURE() << "block runs past the stream";
      return out;
    }
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(pos),
               stream.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  }
  EXPECT_EQ(pos + 4, stream.size()) << "Adler-32 right after the last block";
  if (pos + 4 <= stream.size()) {
    EXPECT_EQ(BigEndian32(stream, pos), Adler32(out));
  }
  return out;
}

inline DecodedPng DecodePng(const std::vector<uint8_t>& png) {
  DecodedPng decoded;
  const std::array<uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() >= 8 && std::equal(signature.begin(), signature.end(), png.begin()));
  std::vector<uint8_t> idat;
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t length = BigEndian32(png, pos);
    // The 12 bytes are length, type and CRC. Stopping here leaves pos short of the end, which the
    // check after the loop reports.
    if (pos + 12 + length > png.size()) break;
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    const std::span<const uint8_t> typeAndData(png.data() + pos + 4, length + 4);
    EXPECT_EQ(BigEndian32(png, pos + 8 + length), Crc32(typeAndData)) << type << " CRC";
    const uint8_t* data = png.data() + pos + 8;
    decoded.ChunkTypes.push_back(type);
    if (type == "IHDR" && length == 13) {
      const std::vector<uint8_t> header(data, data + 13);
      decoded.Width = BigEndian32(header, 0);
      decoded.Height = BigEndian32(header, 4);
      decoded.BitDepth = header[8];
      decoded.ColourType = header[9];
      decoded.Compression = header[10];
      decoded.Filter = header[11];
      decoded.Interlace = header[12];
    } else if (type == "PLTE") {
      // An incomplete last entry is dropped: 7 bytes give two colours.
      for (uint32_t i = 0; i + 2 < length; i += 3) {
        decoded.Palette.push_back(0xFF000000u | (uint32_t{data[i]} << 16) |
                                  (uint32_t{data[i + 1]} << 8) | data[i + 2]);
      }
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so it is inflated only once all are
      // joined.
      idat.insert(idat.end(), data, data + length);
    }
    pos += 12 + length;
  }
  EXPECT_EQ(pos, png.size()) << "chunks fill the file exactly";

  const std::vector<uint8_t> raw = InflateStored(idat);
  // Rows are padded to whole bytes: 5 pixels of 4 bits take (20 + 7) / 8 = 3, plus the filter byte
  // in front.
  const std::size_t rowBytes = (std::size_t{decoded.Width} * decoded.BitDepth + 7) / 8;
  EXPECT_EQ(raw.size(), decoded.Height * (rowBytes + 1));
  // The loops below index raw without further checks and rely on this exact size.
  if (decoded.BitDepth == 0 || raw.size() != decoded.Height * (rowBytes + 1)) return decoded;
  for (uint32_t y = 0; y < decoded.Height; ++y) {
    const uint8_t* row = raw.data() + y * (rowBytes + 1);
    EXPECT_EQ(row[0], 0) << "filter type of row " << y;
    for (uint32_t x = 0; x < decoded.Width; ++x) {
      const std::size_t bit = std::size_t{x} * decoded.BitDepth;
      const uint8_t byte = row[1 + bit / 8];
      // The leftmost pixel sits in the highest bits: at depth 4, pixel 0 is shifted by 4 and pixel
      // 1 by 0.
      const int shift = 8 - decoded.BitDepth - static_cast<int>(bit % 8);
      decoded.Indices.push_back(
          static_cast<uint8_t>((byte >> shift) & ((1 << decoded.BitDepth) - 1)));
    }
  }
  return decoded;
}

}  // namespace kaldir::testing
