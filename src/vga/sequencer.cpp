#include "vga/vga_adapter.hpp"

namespace kaldir {

// Registers are kept as written; only the bits the hardware implements take effect.
void VgaAdapter::WriteSequencer(uint8_t index, uint8_t value) {
  switch (index) {
    case sequencer_index::kReset:
      sequencer_.Reset = value;
      break;
    case sequencer_index::kClockingMode:
      sequencer_.ClockingMode = value;
      break;
    case sequencer_index::kMapMask:
      SetMapMask(value);
      break;
    case sequencer_index::kCharacterMapSelect:
      sequencer_.CharacterMapSelect = value;
      break;
    case sequencer_index::kMemoryMode:
      sequencer_.MemoryMode = value;
      break;
    default:
      break;  // No register at this index.
  }
}

}  // namespace kaldir
