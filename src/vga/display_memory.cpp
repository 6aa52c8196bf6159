#include <algorithm>

#include "vga/vga_adapter.hpp"

namespace kaldir {

void VgaAdapter::WriteWordRun(uint16_t offset, uint32_t wordCount, uint16_t value) {
  writeCount_ += 2 * uint64_t{wordCount};
  // The latches do not change during the run, so each of the two bytes always gives the same
  // result; a run longer than the window only writes the same words again.
  const uint32_t results[2] = {regs_.WriteResult(static_cast<uint8_t>(value & 0xFF)),
                               regs_.WriteResult(static_cast<uint8_t>(value >> 8))};
  const std::size_t byteCount = std::min<std::size_t>(2 * std::size_t{wordCount}, kPlaneSize);
  const std::size_t first = offset;
  const std::size_t untilWrap = std::min(byteCount, kPlaneSize - first);
  const uint32_t writtenPlanes = regs_.WrittenPlanes();
  const uint32_t keep = ~writtenPlanes;
  auto fill = [&](std::size_t from, std::size_t to, std::size_t parity) {
    if (writtenPlanes == 0) return;  // Map Mask 0: no plane takes the writes.
    if (results[0] == results[1]) {
      const uint32_t written = results[0] & writtenPlanes;
      if (keep == 0) {
        std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(from),
                  memory_.begin() + static_cast<std::ptrdiff_t>(to), written);
        return;
      }
      for (std::size_t i = from; i < to; ++i) memory_[i] = (memory_[i] & keep) | written;
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      memory_[i] = (memory_[i] & keep) | (results[(i + parity) & 1] & writtenPlanes);
    }
  };
  // The byte at run position k is the low byte of its word when k is even.
  fill(first, first + untilWrap, first & 1);
  fill(0, byteCount - untilWrap, untilWrap & 1);
}

}  // namespace kaldir
