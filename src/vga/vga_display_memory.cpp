/*
 * Works on all four planes through one 32-bit word per offset, reaching a plane's byte by a shift
 * of 8 bits per plane number. Run stores merge two ready-made results under a plane mask,
 * splitting where the window wraps. The other functions read or change plane bits directly,
 * without registers or latches.
 */
#include "vga/vga_display_memory.hpp"

#include <algorithm>

namespace kaldir {

void VgaDisplayMemory::StoreByteRun(uint16_t offset, std::size_t byteCount,
                                    const uint32_t (&results)[2], uint32_t writtenPlanes) {
  if (writtenPlanes == 0) return;  // Map Mask 0: no plane takes the writes.
  // Bounds both fills below: the wrapped part then ends at or before the starting offset, not past
  // the array.
  byteCount = std::min(byteCount, kPlaneSize);
  const std::size_t first = offset;
  const std::size_t untilWrap = std::min(byteCount, kPlaneSize - first);
  const uint32_t keep = ~writtenPlanes;
  auto fill = [&](std::size_t from, std::size_t to, std::size_t parity) {
    if (results[0] == results[1]) {
      const uint32_t written = results[0] & writtenPlanes;
      if (keep == 0) {
        std::fill(Words.begin() + static_cast<std::ptrdiff_t>(from),
                  Words.begin() + static_cast<std::ptrdiff_t>(to), written);
        return;
      }
      for (std::size_t i = from; i < to; ++i) Words[i] = (Words[i] & keep) | written;
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      Words[i] = (Words[i] & keep) | (results[(i + parity) & 1] & writtenPlanes);
    }
  };
  // The byte at run position k is the low byte of its word when k is even.
  fill(first, first + untilWrap, first & 1);
  // With offset 65535 and 4 bytes, untilWrap is 1: word 65535 takes results[0], then words 0, 1
  // and 2 take results[1], results[0] and results[1].
  fill(0, byteCount - untilWrap, untilWrap & 1);
}

std::vector<uint8_t> VgaDisplayMemory::CopyPlane(int planeIndex) const {
  std::vector<uint8_t> plane(kPlaneSize);
  for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
    plane[offset] = static_cast<uint8_t>(Words[offset] >> (8 * planeIndex));
  }
  return plane;
}

void VgaDisplayMemory::SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value) {
  const uint32_t shift = 8u * static_cast<uint32_t>(planeIndex);
  Words[offset] = (Words[offset] & ~(0xFFu << shift)) | (uint32_t{value} << shift);
}

uint8_t VgaDisplayMemory::PixelColour(int column, int screenLine) const {
  if (column < 0 || column >= 640 || screenLine < 0 || screenLine >= 480) return 0;
  const std::size_t offset = static_cast<std::size_t>(screenLine) * 80 + (column >> 3);
  const int shift = 7 - (column & 7);
  // Bit `shift` of every plane byte, gathered into the colour's four bits.
  const uint32_t bits = (Words[offset] >> shift) & 0x01010101u;
  // Plane p's bit sits at 8p; the shift by 7p brings it to bit p, and the mask drops the strays.
  return static_cast<uint8_t>((bits | bits >> 7 | bits >> 14 | bits >> 21) & 0x0F);
}

}  // namespace kaldir
