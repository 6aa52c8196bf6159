/*
 * Changes one bit in place; XOR with all ones inverts the mask, so clearing bit 3 of a byte keeps
 * the bits in 0xF7.
 */
#include "util/bits.hpp"

namespace kaldir {

void SetBit8(uint8_t bit, bool on, uint8_t& b) {
  const auto mask = static_cast<uint8_t>(1u << bit);
  b = on ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & (mask ^ 0xFFu));
}

void SetBit16(uint8_t bit, bool on, uint16_t& w) {
  const auto mask = static_cast<uint16_t>(1u << bit);
  w = on ? static_cast<uint16_t>(w | mask) : static_cast<uint16_t>(w & (mask ^ 0xFFFFu));
}

}  // namespace kaldir
