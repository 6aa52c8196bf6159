#include <algorithm>

#include "vga/vga_adapter.hpp"

namespace kaldir {

namespace {

uint8_t RotateRight(uint8_t value, uint8_t count) {
  if (count == 0) return value;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

}  // namespace

// Read mode 1: a bit is set where every plane enabled in Color Don't Care matches Color
// Compare.
uint8_t VgaAdapter::ColourCompareRead() const {
  const uint32_t matches =
      ~(latchWord_ ^ PlaneBytes(graphics_.ColorCompare)) | ~PlaneBytes(graphics_.ColorDontCare);
  const uint32_t halves = matches & (matches >> 16);
  return static_cast<uint8_t>(halves & (halves >> 8));
}

uint32_t VgaAdapter::WriteResultGeneral(uint8_t value) const {
  const uint32_t latch = latchWord_;
  uint32_t bitMask = bitMaskWord_;
  uint32_t data = 0;
  switch (writeMode_) {
    case 0:
      data = setResetData_ | (RotateRight(value, rotateCount_) * 0x01010101u & ~setResetPlanes_);
      break;
    case 1:
      return latch;  // Write mode 1 copies the latches; Bit Mask and function do not apply.
    case 2:
      // Bit p of the CPU byte fills plane p.
      data = PlaneBytes(value);
      break;
    default:
      // Write mode 3: the rotated CPU byte narrows the Bit Mask; Set/Reset gives the data.
      bitMask &= RotateRight(value, rotateCount_) * 0x01010101u;
      data = setResetBytes_;
      break;
  }
  switch (logicalFunction_) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return (data & bitMask) | (latch & ~bitMask);
}

void VgaAdapter::WriteWordRun(uint16_t offset, uint32_t wordCount, uint16_t value) {
  writeCount_ += 2 * uint64_t{wordCount};
  // The latches do not change during the run, so each of the two bytes always gives the same
  // result; a run longer than the window only writes the same words again.
  const uint32_t results[2] = {WriteResult(static_cast<uint8_t>(value & 0xFF)),
                               WriteResult(static_cast<uint8_t>(value >> 8))};
  const std::size_t byteCount = std::min<std::size_t>(2 * std::size_t{wordCount}, kPlaneSize);
  const std::size_t first = offset;
  const std::size_t untilWrap = std::min(byteCount, kPlaneSize - first);
  const uint32_t keep = ~writtenPlanes_;
  auto fill = [&](std::size_t from, std::size_t to, std::size_t parity) {
    if (results[0] == results[1]) {
      const uint32_t written = results[0] & writtenPlanes_;
      for (std::size_t i = from; i < to; ++i) memory_[i] = (memory_[i] & keep) | written;
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      memory_[i] = (memory_[i] & keep) | (results[(i + parity) & 1] & writtenPlanes_);
    }
  };
  // The byte at run position k is the low byte of its word when k is even.
  fill(first, first + untilWrap, first & 1);
  fill(0, byteCount - untilWrap, untilWrap & 1);
}

}  // namespace kaldir
