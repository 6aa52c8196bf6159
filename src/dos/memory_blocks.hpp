#pragma once

#include <cstdint>

namespace kaldir {

// Memory blocks of a given size, obtained and released in pairs (the font image, the span
// lists of a flood fill). A failed allocation ends the program with an error report.
class BlockAllocator {
 public:
  virtual ~BlockAllocator() = default;
  virtual uint8_t* AllocBlock(uint16_t size) = 0;
  virtual void FreeBlock(uint8_t* block, uint16_t size) = 0;
};

}  // namespace kaldir
