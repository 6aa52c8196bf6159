/*
 * Turns PNG bytes held in memory into plain fields that a test can compare. The bytes are gone
 * through twice: a walk over the chunk headers lists the chunk types, then libpng pulls the same
 * bytes through a read callback and fills in the header fields, palette and pixels. An error
 * inside libpng jumps back into the decoder, which reports it to GoogleTest.
 */
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace kaldir::testing {

// What a test needs to know of a PNG file, read back through libpng (which checks the
// signature, every chunk's CRC and the compressed stream).
struct DecodedPng {
  std::vector<std::string> ChunkTypes;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColourType = 0;
  // Starts at 0xFF because 0 is a real value for these three header fields, so an undecoded result
  // can't pass for a decoded one.
  uint8_t Compression = 0xFF;
  uint8_t Filter = 0xFF;
  uint8_t Interlace = 0xFF;
  std::vector<uint32_t> Palette;  // 0xFFRRGGBB
  std::vector<uint8_t> Indices;   // one byte per pixel: the palette index, or the grey level
};

namespace png_detail {

struct Input {
  const std::vector<uint8_t>* Bytes = nullptr;
  std::size_t Position = 0;
};

// libpng expects exactly `length` bytes from each call. png_error does not return: it jumps to the
// setjmp point in DecodePng.
inline void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  if (input->Position + length > input->Bytes->size()) png_error(png, "read past the end");
  std::copy_n(input->Bytes->data() + input->Position, length, data);
  input->Position += length;
}

inline std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> types;
  // The first chunk follows the 8-byte signature.
  std::size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const uint32_t length = (uint32_t{bytes[pos]} << 24) | (uint32_t{bytes[pos + 1]} << 16) |
                            (uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
    types.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    // Steps over length, type and CRC (4 bytes each) plus the data: an IHDR with 13 data bytes at
    // 8 puts the next chunk at 33.
    pos += 12 + std::size_t{length};
  }
  return types;
}

}  // namespace png_detail

// Decodes a whole PNG with libpng; a failure to decode is a test failure, with an empty result.
inline DecodedPng DecodePng(const std::vector<uint8_t>& bytes) {
  DecodedPng decoded;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    ADD_FAILURE() << "not a PNG signature";
    return decoded;
  }
  decoded.ChunkTypes = png_detail::ChunkTypes(bytes);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Starts at 0, as libpng reads the signature again itself.
  png_detail::Input input{&bytes, 0};
  std::vector<std::vector<uint8_t>> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng could not decode the file";
    // A fresh result, so that no half-filled fields reach the test.
    return DecodedPng{};
  }
  png_set_read_fn(png, &input, png_detail::ReadFromVector);
  png_read_info(png, info);
  decoded.Width = png_get_image_width(png, info);
  decoded.Height = png_get_image_height(png, info);
  decoded.BitDepth = png_get_bit_depth(png, info);
  decoded.ColourType = png_get_color_type(png, info);
  decoded.Compression = static_cast<uint8_t>(png_get_compression_type(png, info));
  decoded.Filter = static_cast<uint8_t>(png_get_filter_type(png, info));
  decoded.Interlace = static_cast<uint8_t>(png_get_interlace_type(png, info));
  png_colorp palette = nullptr;
  int paletteSize = 0;
  if (png_get_PLTE(png, info, &palette, &paletteSize) != 0) {
    for (int i = 0; i < paletteSize; ++i) {
      decoded.Palette.push_back(0xFF000000u | (uint32_t{palette[i].red} << 16) |
                                (uint32_t{palette[i].green} << 8) | palette[i].blue);
    }
  }
  // Unpack 1, 2 and 4-bit pixels to one byte each, keeping their values.
  if (decoded.BitDepth < 8) png_set_packing(png);
  // Must follow png_set_packing and precede png_get_rowbytes, which then gives the unpacked row
  // size; BitDepth keeps the file's own depth.
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  rows.assign(decoded.Height, std::vector<uint8_t>(rowBytes));
  std::vector<png_bytep> rowPointers;
  for (auto& row : rows) rowPointers.push_back(row.data());
  png_read_image(png, rowPointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Bytes per pixel: 8-bit RGB, 10 pixels wide, gives 30 / 10 = 3, and only the first byte of each
  // pixel, red, is kept.
  const std::size_t channels = rowBytes / std::max<uint32_t>(decoded.Width, 1);
  for (const auto& row : rows) {
    for (uint32_t x = 0; x < decoded.Width; ++x) decoded.Indices.push_back(row[x * channels]);
  }
  return decoded;
}

}  // namespace kaldir::testing
