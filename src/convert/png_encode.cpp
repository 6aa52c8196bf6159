/*
 * Turns a picture of palette indices, one byte per pixel, into a PNG file held in memory.
 * EncodePalettePng checks its input, takes the smallest bit depth the palette size allows, then
 * packs the rows and converts the colours before libpng starts. WriteWithLibpng passes those
 * finished buffers on, and libpng hands the file back piece by piece through AppendToVector. Bad
 * input and a libpng error both give an empty vector.
 */
#include "convert/png_encode.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace kaldir {

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given in place of null, which would make libpng fall back to its own flush and treat the vector
// as a stdio file.
void NoFlush(png_structp) {}

int BitDepthFor(std::size_t paletteSize) {
  if (paletteSize <= 2) return 1;
  if (paletteSize <= 4) return 2;
  if (paletteSize <= 16) return 4;
  return 8;
}

// Packs one row of indices at `bitDepth` bits per pixel, leftmost pixel in the high bits.
void PackRow(std::span<const uint8_t> row, int bitDepth, std::span<uint8_t> packed) {
  // Pixels are ORed in below, so the bytes must start at zero; this also clears the unused low
  // bits of the last byte.
  std::fill(packed.begin(), packed.end(), 0);
  const int perByte = 8 / bitDepth;
  for (std::size_t x = 0; x < row.size(); ++x) {
    // At 2 bits per pixel, x = 5 is the second pixel of byte 1: shift = 8 - 2 * 2 = 4, so it fills
    // bits 5 and 4.
    const int shift = 8 - bitDepth * (1 + static_cast<int>(x % perByte));
    packed[x / perByte] |= static_cast<uint8_t>(row[x] << shift);
  }
}

struct PngImage {
  uint32_t Width;
  uint32_t Height;
  int BitDepth;
  std::size_t RowBytes;
  const uint8_t* Rows;
  const png_color* Colours;
  int ColourCount;
};

// Runs libpng over prepared rows. Kept apart from the preparation: libpng reports errors by
// longjmp, so nothing with a destructor may live in this frame.
bool WriteWithLibpng(const PngImage& image, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A later libpng error jumps back here with a nonzero result, so this one branch frees both
  // structs.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, image.Width, image.Height, image.BitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, image.Colours, image.ColourCount);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.Height; ++y) {
    png_write_row(png, image.Rows + y * image.RowBytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePalettePng(uint32_t width, uint32_t height,
                                      std::span<const uint8_t> indices,
                                      std::span<const uint32_t> palette) {
  if (width == 0 || height == 0 || palette.empty() || palette.size() > 256 ||
      indices.size() != static_cast<std::size_t>(width) * height) {
    return {};
  }
  // An index past the palette could also need more bits than the depth has and spill into
  // neighbouring pixels in PackRow.
  if (std::any_of(indices.begin(), indices.end(),
                  [&](uint8_t index) { return index >= palette.size(); })) {
    return {};
  }
  const int bitDepth = BitDepthFor(palette.size());
  // Rounds up to whole bytes: 10 pixels at 2 bits are 20 bits, so 3 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitDepth + 7) / 8;
  std::vector<uint8_t> packed(rowBytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    PackRow(indices.subspan(static_cast<std::size_t>(y) * width, width), bitDepth,
            std::span<uint8_t>(packed).subspan(y * rowBytes, rowBytes));
  }
  std::vector<png_color> colours(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Red is in bits 16-23, green in 8-15, blue in 0-7; the top byte is ignored.
    colours[i] =
        png_color{static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                  static_cast<png_byte>(palette[i])};
  }
  std::vector<uint8_t> out;
  const PngImage image{width,
                       height,
                       bitDepth,
                       rowBytes,
                       packed.data(),
                       colours.data(),
                       static_cast<int>(colours.size())};
  // Drops whatever part of the file was already appended.
  if (!WriteWithLibpng(image, out)) return {};
  return out;
}

}  // namespace kaldir
