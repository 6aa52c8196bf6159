#include "platform/vga_adapter.hpp"

namespace kaldir {

// Registers are kept as written; only the bits the hardware implements take effect.
void VgaAdapter::WriteSequencer(uint8_t index, uint8_t value) {
  switch (index) {
    case 0:
      sequencer_.Reset = value;
      break;
    case 1:
      sequencer_.ClockingMode = value;
      break;
    case 2:
      sequencer_.MapMask = value;
      RecomputeDerived();
      break;
    case 3:
      sequencer_.CharacterMapSelect = value;
      break;
    case 4:
      sequencer_.MemoryMode = value;
      break;
    default:
      break;  // No register at this index.
  }
}

}  // namespace kaldir
