#pragma once

#include <cstdint>

namespace kaldir {

// Coordinates are 16-bit quantities whose arithmetic wraps around, as on the original machine.
inline int16_t Add16(int16_t a, int32_t b) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

inline int16_t Sub16(int16_t a, int32_t b) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b)));
}

}  // namespace kaldir
