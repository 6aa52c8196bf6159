#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kaldir {

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF).
// `crc` continues an earlier value, so a chunk's type and data can be fed one after the other.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
// Adler-32 as the zlib stream inside a PNG ends with it.
uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

// An indexed-colour PNG (colour type 3, no interlace) of `width` x `height` pixels, one colour
// index per byte of `indices`, row by row from the top, with a palette of 1 to 256 colours given
// as 0xAARRGGBB (alpha ignored). The bit depth is the smallest that holds every palette index
// (1, 2, 4 or 8); the image data is a zlib stream of stored deflate blocks. Returns nothing when
// the sizes do not fit together or an index lies outside the palette.
std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const uint32_t> palette);

// Encodes as above and writes the file whole; false, with a reason in `error`, on failure.
bool WriteIndexedPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                     std::span<const uint8_t> indices, std::span<const uint32_t> palette,
                     std::string& error);

}  // namespace kaldir
