#pragma once

#include <cstdint>

#include "vga/vga_display_memory.hpp"
#include "vga/vga_inline.hpp"

namespace kaldir {

// I/O ports of the Sequencer: a 16-bit output to the index port carries the register index in
// its low byte and the value in its high byte, which goes on to the data port.
inline constexpr uint16_t kSequencerIndexPort = 0x3C4;
inline constexpr uint16_t kSequencerDataPort = 0x3C5;

namespace sequencer_index {
inline constexpr uint8_t kReset = 0;
inline constexpr uint8_t kClockingMode = 1;
inline constexpr uint8_t kMapMask = 2;
inline constexpr uint8_t kCharacterMapSelect = 3;
inline constexpr uint8_t kMemoryMode = 4;
}  // namespace sequencer_index

// The Sequencer's registers with their values after a mode set of mode 0x12. `Byte` is uint8_t
// for the registers as the hardware holds them; the Sequencer keeps its own in wider cells.
template <typename Byte>
struct SequencerRegisterFile {
  Byte Index = 0;
  Byte Reset = 0x03;               // index 0
  Byte ClockingMode = 0x01;        // index 1
  Byte MapMask = 0x0F;             // index 2: planes that a memory write may change
  Byte CharacterMapSelect = 0x00;  // index 3
  Byte MemoryMode = 0x06;          // index 4
};
using SequencerRegisters = SequencerRegisterFile<uint8_t>;

// The Sequencer as far as the planar modes use it: its registers behind ports 0x3C4 and 0x3C5,
// and the planes a memory write changes, worked out from Map Mask whenever it is written.
//
// Its registers sit in 16-bit cells and the word derived from them in a 64-bit one: as far as
// the compiler knows, a byte store may change any object, and a 32-bit store any 32-bit one,
// so state kept in cells of other widths stays in registers across the display-memory stores
// and register writes of a pixel instead of being reloaded after each of them. The Graphics
// Controller keeps its state the same way.
class VgaSequencer {
 public:
  // Port 0x3C4, the index of the register the data port writes.
  KALDIR_ALWAYS_INLINE void WriteIndex(uint8_t value) { registers_.Index = value; }
  // Port 0x3C5, the register the index names. Registers are kept as written; only the bits the
  // hardware implements take effect, and an index with no register takes nothing.
  KALDIR_ALWAYS_INLINE void WriteData(uint8_t value) {
    switch (registers_.Index) {
      case sequencer_index::kReset:
        registers_.Reset = value;
        break;
      case sequencer_index::kClockingMode:
        registers_.ClockingMode = value;
        break;
      case sequencer_index::kMapMask:
        // Map Mask: only planes whose bit is set take a memory write.
        registers_.MapMask = value;
        writtenPlanes_ = PlaneBytes(value);
        break;
      case sequencer_index::kCharacterMapSelect:
        registers_.CharacterMapSelect = value;
        break;
      case sequencer_index::kMemoryMode:
        registers_.MemoryMode = value;
        break;
      default:
        break;
    }
  }

  // The planes a memory write changes (Map Mask), as plane bytes.
  KALDIR_ALWAYS_INLINE uint32_t WrittenPlanes() const {
    return static_cast<uint32_t>(writtenPlanes_);
  }

  // The registers as the hardware holds them.
  SequencerRegisters Registers() const;

 private:
  uint64_t writtenPlanes_ = 0;
  SequencerRegisterFile<uint16_t> registers_{};
};

}  // namespace kaldir
