#pragma once

#include <cstdint>

namespace kaldir {

// True when bit number `bit` (0 = least significant) of v is 1. Inline: the full-font view
// tests every pixel of every glyph with it.
inline bool BitTest(uint8_t bit, uint16_t v) {
  const auto mask = static_cast<uint16_t>(1u << bit);
  return (v & mask) != 0;
}
// Sets (on) or clears bit number `bit` of a byte in place.
void SetBit8(uint8_t bit, bool on, uint8_t& b);
// Sets (on) or clears bit number `bit` of a 16-bit word in place.
void SetBit16(uint8_t bit, bool on, uint16_t& w);

}  // namespace kaldir
