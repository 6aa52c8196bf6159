/*
 * Turns colour-indexed pixels into PNG bytes in memory and, for WriteIndexedPng, into a file.
 * EncodeIndexedPng checks the sizes, palette and indices first, because PackRows indexes and
 * shifts without checks of its own. It then packs the rows, strips the palette to RGB and passes
 * plain pointers to RunLibpng, whose output AppendToVector collects. A failure at any stage gives
 * no bytes at all, so a half-encoded picture never reaches the caller.
 */
#include "host/png_writer.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>

#include "host/whole_transfer.hpp"

namespace kaldir {

namespace {

// PNG allows up to 2^31 - 1 per side; libpng refuses more than a million unless told
// otherwise, and below that every size computation stays far from overflowing.
constexpr uint32_t kMaxSide = 1'000'000;

// Goes by the palette's size, not the highest index in use. Five colours need three bits, a depth
// PNG lacks, so they get 4.
uint8_t BitDepthFor(std::size_t paletteSize) {
  if (paletteSize <= 2) return 1;
  if (paletteSize <= 4) return 2;
  if (paletteSize <= 16) return 4;
  return 8;
}

// The rows packed at `bitDepth` bits per pixel, the leftmost pixel in the high bits.
std::vector<uint8_t> PackRows(uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                              uint8_t bitDepth, std::size_t& rowBytes) {
  // Rounds up to whole bytes, since each row starts on a fresh one: 5 pixels at 2 bits are 10
  // bits, and (10 + 7) / 8 gives 2 bytes.
  rowBytes = (static_cast<std::size_t>(width) * bitDepth + 7) / 8;
  std::vector<uint8_t> packed(rowBytes * height, 0);
  const unsigned perByte = 8u / bitDepth;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // At 2 bits a byte holds 4 pixels: x = 0 shifts by 6, x = 3 by 0, and x = 5 goes into byte 1
      // shifted by 4.
      const unsigned shift = 8u - bitDepth * (1u + x % perByte);
      // The OR relies on the zeroed vector and on each index fitting in bitDepth bits; a larger
      // one would spill into its neighbours.
      packed[y * rowBytes + x / perByte] |=
          static_cast<uint8_t>(indices[static_cast<std::size_t>(y) * width + x] << shift);
    }
  }
  return packed;
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passed in place of null, for which libpng would flush the I/O pointer as a FILE*, while here it
// is a vector.
void NoFlush(png_structp) {}

// Borrows its pointers: the rows and colours belong to EncodeIndexedPng and must outlive
// RunLibpng.
struct PreparedImage {
  uint32_t Width;
  uint32_t Height;
  int BitDepth;
  std::size_t RowBytes;
  const uint8_t* Rows;
  const png_color* Colours;
  int ColourCount;
};

// Runs libpng over prepared rows. libpng reports errors by longjmp, so nothing with a
// destructor lives in this frame.
bool RunLibpng(const PreparedImage& image, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call lands here with a nonzero setjmp. Both pointers keep their
  // values after setjmp, so they can still be destroyed; a null info is accepted.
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
  for (uint32_t y = 0; y < image.Height; ++y) png_write_row(png, image.Rows + y * image.RowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const uint32_t> palette) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  // Widened before multiplying, because 70000 x 70000 is 4.9 billion and would wrap in 32 bits.
  if (indices.size() != static_cast<std::size_t>(width) * height) return std::nullopt;
  if (palette.empty() || palette.size() > 256) return std::nullopt;
  if (std::any_of(indices.begin(), indices.end(),
                  [&](uint8_t index) { return index >= palette.size(); })) {
    return std::nullopt;
  }
  const uint8_t bitDepth = BitDepthFor(palette.size());
  std::size_t rowBytes = 0;
  const std::vector<uint8_t> rows = PackRows(width, height, indices, bitDepth, rowBytes);
  std::vector<png_color> colours;
  for (uint32_t argb : palette) {
    // Each cast keeps the low 8 bits: 0xFF102030 gives 0x10, 0x20, 0x30, and the alpha falls away.
    colours.push_back(png_color{static_cast<png_byte>(argb >> 16), static_cast<png_byte>(argb >> 8),
                                static_cast<png_byte>(argb)});
  }
  std::vector<uint8_t> png;
  const PreparedImage image{width,
                            height,
                            bitDepth,
                            rowBytes,
                            rows.data(),
                            colours.data(),
                            static_cast<int>(colours.size())};
  if (!RunLibpng(image, png)) return std::nullopt;
  return png;
}

HostStatus WriteIndexedPng(HostFileSystem& host, const std::filesystem::path& path, uint32_t width,
                           uint32_t height, std::span<const uint8_t> indices,
                           std::span<const uint32_t> palette) {
  // Encoded in full before the host is touched, so a bad picture leaves an existing file as it
  // was.
  const std::optional<std::vector<uint8_t>> png = EncodeIndexedPng(width, height, indices, palette);
  if (!png) return HostError{EINVAL, "png", "the picture cannot be encoded as PNG"};
  return WriteWholeFile(host, path, *png);
}

}  // namespace kaldir
