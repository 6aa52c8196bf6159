#pragma once

#include <cstdint>

#include "vga/vga_adapter.hpp"

namespace kaldir {

// One 16-bit output to a register group's index port: the index in the low byte, the value in
// the high byte, which the adapter passes on to the data port.
// `ports` is the adapter itself or one of its Ports objects.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void WriteSequencer(PortsT& ports, uint8_t index, uint8_t value) {
  ports.OutWord(kSequencerIndexPort, static_cast<uint16_t>(value << 8 | index));
}

template <typename PortsT>
KALDIR_ALWAYS_INLINE void WriteGraphicsController(PortsT& ports, uint8_t index, uint8_t value) {
  ports.OutWord(kGraphicsIndexPort, static_cast<uint16_t>(value << 8 | index));
}

}  // namespace kaldir
