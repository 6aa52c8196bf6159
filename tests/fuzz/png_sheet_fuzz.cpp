// Any bytes through the PNG sheet reader: it refuses them, or recognises a layout whose size is
// the picture's and gives a font image that, drawn again with that layout and read back, comes
// out the same. Before reading, the harness mends the CRC of every whole chunk, so that mutated
// chunks reach the decoder and the layout checks instead of stopping at libpng's CRC check.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "convert/png_sheet.hpp"

namespace {

void Breach(const char* what) {
  std::fprintf(stderr, "invariant breached: %s\n", what);
  std::abort();
}

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// After the 8-byte signature a PNG is chunks of a 4-byte length, a 4-byte type, the data and a
// CRC of type and data; each chunk that lies whole in the bytes gets its right CRC.
void MendChunkCrcs(std::vector<uint8_t>& png) {
  constexpr std::size_t kSignature = 8;
  std::size_t at = kSignature;
  while (at + 12 <= png.size()) {
    const uint32_t length = BigEndian32(&png[at]);
    if (length > png.size() - at - 12) break;
    const uLong crc = crc32(0L, &png[at + 4], static_cast<uInt>(length + 4));
    uint8_t* stored = &png[at + 8 + length];
    stored[0] = static_cast<uint8_t>(crc >> 24);
    stored[1] = static_cast<uint8_t>(crc >> 16);
    stored[2] = static_cast<uint8_t>(crc >> 8);
    stored[3] = static_cast<uint8_t>(crc);
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir;
  std::vector<uint8_t> png(data, data + size);
  MendChunkCrcs(png);
  const auto read = ReadSheetPng(png);
  if (!read) return 0;
  const ReadBackSheet& sheet = *read;
  if (sheet.Image.size() != kFontImageSize) Breach("a font image of another size");
  const ConstFontImageBytes image(sheet.Image.data(), kFontImageSize);
  const auto again = ReadSheetPng(EncodeSheetPng(DrawSheet(image, sheet.Options)).value());
  if (!again) Breach("a sheet drawn again is refused");
  if (again->Image != sheet.Image) Breach("a sheet drawn again reads back otherwise");
  return 0;
}
