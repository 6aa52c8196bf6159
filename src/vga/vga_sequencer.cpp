/*
 * Gives a snapshot of the Sequencer's registers, narrowed from their 16-bit cells to bytes.
 */
#include "vga/vga_sequencer.hpp"

namespace kaldir {

SequencerRegisters VgaSequencer::Registers() const {
  const auto& r = registers_;
  // Filled by position, so the order must match the fields of SequencerRegisterFile.
  return {static_cast<uint8_t>(r.Index),
          static_cast<uint8_t>(r.Reset),
          static_cast<uint8_t>(r.ClockingMode),
          static_cast<uint8_t>(r.MapMask),
          static_cast<uint8_t>(r.CharacterMapSelect),
          static_cast<uint8_t>(r.MemoryMode)};
}

}  // namespace kaldir
