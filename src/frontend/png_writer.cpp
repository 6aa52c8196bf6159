/*
 * Turns a picture of palette indices into the bytes of an indexed PNG and, on request, writes them
 * to a file. EncodeIndexedPng checks its input first, then packs the rows at the smallest fitting
 * bit depth, wraps them uncompressed in a zlib stream and frames each part as a chunk with length
 * and CRC. The whole image is built in memory, so WriteIndexedPng opens the file only after
 * encoding has succeeded, and a rejected picture leaves an existing file untouched.
 */
#include "frontend/png_writer.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>

namespace kaldir {

namespace {

// Entry n is what eight shifts, lowest bit first, make of the byte n. For n = 128, seven plain
// shifts leave 1, and the eighth drops that bit and yields 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The largest block a stored deflate block can hold: its length field has 16 bits.
constexpr std::size_t kMaxStoredBlock = 65535;

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The length counts the data alone, while the CRC covers type and data, hence typeStart is taken
// after the length. The data must not point into `out`, because appending can move its storage.
void PutChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = Crc32(std::span<const uint8_t>(out).subspan(typeStart));
  PutBigEndian32(out, crc);
}

uint8_t BitDepthFor(std::size_t paletteSize) {
  if (paletteSize <= 2) return 1;
  if (paletteSize <= 4) return 2;
  if (paletteSize <= 16) return 4;
  return 8;
}

// The scan lines as PNG filters them: a filter-type byte (0, none) before each packed row.
std::vector<uint8_t> PackRows(uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                              uint8_t bitDepth) {
  // Rounds up so that each row starts on a byte: 10 pixels at 1 bit give (10 + 7) / 8 = 2 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitDepth + 7) / 8;
  const int pixelsPerByte = 8 / bitDepth;
  // The zero fill supplies the filter bytes and the padding bits, and the |= below depends on it.
  std::vector<uint8_t> raw(height * (rowBytes + 1), 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
    const uint8_t* source = indices.data() + static_cast<std::size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel of a byte is in its most significant bits.
      const int shift = 8 - bitDepth * (static_cast<int>(x % pixelsPerByte) + 1);
      // At depth 4, pixel 0 shifts by 4 and pixel 1 by 0. An index too large for the depth would
      // spill into its neighbour, so the encoder checks indices beforehand.
      row[x / pixelsPerByte] |= static_cast<uint8_t>(source[x] << shift);
    }
  }
  return raw;
}

std::vector<uint8_t> StoredZlibStream(std::span<const uint8_t> raw) {
  std::vector<uint8_t> out;
  // Five header bytes per full block; the 16 covers the last block's header, the two leading bytes
  // and the checksum.
  out.reserve(raw.size() + raw.size() / kMaxStoredBlock * 5 + 16);
  // CMF 0x78: deflate with a 32 KiB window; FLG 0x01 makes CMF * 256 + FLG a multiple of 31.
  out.push_back(0x78);
  out.push_back(0x01);
  std::size_t pos = 0;
  // The body runs at least once, so empty input still gets the final block the format needs.
  // 70,000 bytes become blocks of 65,535 and 4,465.
  do {
    const std::size_t length = std::min(kMaxStoredBlock, raw.size() - pos);
    const bool last = pos + length == raw.size();
    out.push_back(last ? 1 : 0);  // BFINAL, and BTYPE 00: stored
    // The length goes low byte first, followed by its complement: 4,465 is written as 71 11 8E EE.
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  } while (pos < raw.size());
  // The checksum covers the bytes before they were split into blocks and, unlike the block
  // lengths, goes high byte first.
  PutBigEndian32(out, Adler32(raw));
  return out;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // Undoes the final XOR of an earlier result, which is what lets a returned value be passed back
  // in to continue.
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (uint8_t byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  for (uint8_t byte : bytes) {
    // Reducing at each step keeps both sums within 16 bits. The single byte 97 takes a from 1 to
    // 98 and b from 0 to 98, giving 0x00620062.
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const uint32_t> palette) {
  // PNG allows up to 2^31 - 1 per side; a much smaller limit keeps every size computation
  // far from overflowing.
  constexpr uint32_t kMaxSide = 1u << 15;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  if (indices.size() != static_cast<std::size_t>(width) * height) return std::nullopt;
  if (palette.empty() || palette.size() > 256) return std::nullopt;
  for (uint8_t index : indices) {
    if (index >= palette.size()) return std::nullopt;
  }

  const uint8_t bitDepth = BitDepthFor(palette.size());
  // The signature comes first, then the chunks in the order PNG requires: IHDR, the palette ahead
  // of the image data, and IEND last.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<uint8_t> header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  header.push_back(bitDepth);
  header.push_back(3);  // colour type: indexed colour
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method: adaptive, every row filter type 0
  header.push_back(0);  // no interlace
  PutChunk(png, "IHDR", header);

  std::vector<uint8_t> colours;
  for (uint32_t argb : palette) {
    colours.push_back(static_cast<uint8_t>(argb >> 16));
    colours.push_back(static_cast<uint8_t>(argb >> 8));
    colours.push_back(static_cast<uint8_t>(argb));
  }
  PutChunk(png, "PLTE", colours);

  PutChunk(png, "IDAT", StoredZlibStream(PackRows(width, height, indices, bitDepth)));
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteIndexedPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                     std::span<const uint8_t> indices, std::span<const uint32_t> palette,
                     std::string& error) {
  const std::optional<std::vector<uint8_t>> png = EncodeIndexedPng(width, height, indices, palette);
  if (!png) {
    error = "the picture cannot be encoded as PNG";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    // Closing flushes the buffered bytes, so a late write error shows up in the check below
    // instead of being lost in the destructor.
    file.close();
  }
  if (!file) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace kaldir
