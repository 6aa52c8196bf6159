#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kaldir {

// An indexed-colour PNG of `width` x `height` pixels, one palette index per byte of `indices`,
// row by row from the top, with a palette of 1 to 256 colours given as 0xAARRGGBB (alpha
// ignored), compressed by libpng at the smallest bit depth that holds every index. Empty when the
// sizes do not fit together, an index lies outside the palette, or libpng fails.
std::vector<uint8_t> EncodePalettePng(uint32_t width, uint32_t height,
                                      std::span<const uint8_t> indices,
                                      std::span<const uint32_t> palette);

}  // namespace kaldir
