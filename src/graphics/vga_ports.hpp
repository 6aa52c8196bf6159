#pragma once

#include <cstdint>

#include "vga/vga_adapter.hpp"

namespace kaldir {

// One 16-bit output to a register group's index port: the index in the low byte, the value in
// the high byte, which the adapter passes on to the data port.
inline void WriteSequencer(VgaAdapter& adapter, uint8_t index, uint8_t value) {
  adapter.OutWord(kSequencerIndexPort, static_cast<uint16_t>(value << 8 | index));
}

inline void WriteGraphicsController(VgaAdapter& adapter, uint8_t index, uint8_t value) {
  adapter.OutWord(kGraphicsIndexPort, static_cast<uint16_t>(value << 8 | index));
}

}  // namespace kaldir
