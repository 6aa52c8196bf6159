#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaldir::testing {

// Bytes of every value in an order that repeats only after many kilobytes, so that a file or
// image made of them shows any byte that ends up in the wrong place.
inline std::vector<uint8_t> PatternBytes(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  }
  return bytes;
}

}  // namespace kaldir::testing
