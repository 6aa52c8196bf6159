#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vga/vga_inline.hpp"

namespace kaldir {

// Display memory: four planes of 64 KiB in the window at segment 0xA000.
inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr std::size_t kPlaneSize = 65536;
inline constexpr int kPlaneCount = 4;

// Display memory as the adapter's data path sees it: one 32-bit word per offset, plane p in
// bits 8p to 8p + 7, so that a latch load is one load and a write one masked store.
using DisplayMemory = std::array<uint32_t, kPlaneSize>;

// The low four bits of a plane mask as one byte per plane: byte p is 0xFF where bit p is set.
constexpr uint32_t PlaneBytes(uint8_t planeMask) {
  uint32_t bits = planeMask & 0x0Fu;
  bits = (bits | (bits << 7) | (bits << 14) | (bits << 21)) & 0x01010101u;
  return bits * 0xFFu;
}

// A display-memory word after a write whose four plane bytes are `result`: the planes in
// `writtenPlanes` (the Sequencer's Map Mask as plane bytes) take them, the others keep theirs.
KALDIR_ALWAYS_INLINE uint32_t StoredWord(uint32_t word, uint32_t result, uint32_t writtenPlanes) {
  return (word & ~writtenPlanes) | (result & writtenPlanes);
}

// The four planes of display memory, as a unit of the adapter.
struct VgaDisplayMemory {
  DisplayMemory Words{};

  KALDIR_ALWAYS_INLINE uint32_t& operator[](uint16_t offset) { return Words[offset]; }
  KALDIR_ALWAYS_INLINE uint32_t operator[](uint16_t offset) const { return Words[offset]; }

  // What a string store of byteCount bytes from `offset` leaves (wrapping within the window):
  // the byte at run position k takes results[k % 2] in the planes of writtenPlanes. A run
  // longer than the window only writes the same words again.
  void StoreByteRun(uint16_t offset, std::size_t byteCount, const uint32_t (&results)[2],
                    uint32_t writtenPlanes);

  // One plane's byte at an offset, and the whole plane as bytes.
  uint8_t PlaneByte(int planeIndex, uint16_t offset) const {
    return static_cast<uint8_t>(Words[offset] >> (8 * planeIndex));
  }
  std::vector<uint8_t> CopyPlane(int planeIndex) const;
  void SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value);

  // The 4-bit colour of a pixel of the 640 x 480 planar picture; 0 for a point outside it.
  uint8_t PixelColour(int column, int screenLine) const;
};

}  // namespace kaldir
