#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// An indexed-colour PNG (colour type 3, no interlace) of `width` x `height` pixels, one colour
// index per byte of `indices`, row by row from the top, with a palette of 1 to 256 colours given
// as 0xAARRGGBB (alpha ignored), encoded and compressed by libpng. The bit depth is the smallest
// that holds every palette index (1, 2, 4 or 8). Returns nothing when the sizes do not fit
// together or exceed a million pixels a side, an index lies outside the palette, or libpng
// fails.
std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     std::span<const uint8_t> indices,
                                                     std::span<const uint32_t> palette);

// Encodes as above and writes the file whole (WriteWholeFile); a picture that cannot be
// encoded fails with EINVAL and says so.
HostStatus WriteIndexedPng(HostFileSystem& host, const std::filesystem::path& path, uint32_t width,
                           uint32_t height, std::span<const uint8_t> indices,
                           std::span<const uint32_t> palette);

}  // namespace kaldir
