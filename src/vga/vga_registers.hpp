#pragma once

// The VGA register groups the adapter emulates: their ports, indices and register files, and
// the plane masks their values stand for.

#include <cstddef>
#include <cstdint>

namespace kaldir {

// I/O ports of the register groups: a 16-bit output to an index port carries the register
// index in its low byte and the value in its high byte, which goes on to the data port.
inline constexpr uint16_t kSequencerIndexPort = 0x3C4;
inline constexpr uint16_t kSequencerDataPort = 0x3C5;
inline constexpr uint16_t kGraphicsIndexPort = 0x3CE;
inline constexpr uint16_t kGraphicsDataPort = 0x3CF;

// Register indices within the two groups.
namespace sequencer_index {
inline constexpr uint8_t kReset = 0;
inline constexpr uint8_t kClockingMode = 1;
inline constexpr uint8_t kMapMask = 2;
inline constexpr uint8_t kCharacterMapSelect = 3;
inline constexpr uint8_t kMemoryMode = 4;
}  // namespace sequencer_index
namespace graphics_index {
inline constexpr uint8_t kSetReset = 0;
inline constexpr uint8_t kEnableSetReset = 1;
inline constexpr uint8_t kColorCompare = 2;
inline constexpr uint8_t kDataRotate = 3;
inline constexpr uint8_t kReadMapSelect = 4;
inline constexpr uint8_t kGraphicsMode = 5;
inline constexpr uint8_t kMiscellaneous = 6;
inline constexpr uint8_t kColorDontCare = 7;
inline constexpr uint8_t kBitMask = 8;
}  // namespace graphics_index

// Sequencer registers (index port 0x3C4). `Byte` is uint8_t for the registers as the hardware
// holds them; the adapter keeps its own copy in wider cells (see VgaAdapter).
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

// Graphics Controller registers (index port 0x3CE).
template <typename Byte>
struct GraphicsControllerRegisterFile {
  Byte Index = 0;
  Byte SetReset = 0x00;        // index 0: the value written to planes enabled in index 1
  Byte EnableSetReset = 0x00;  // index 1: planes that take Set/Reset instead of the CPU byte
  Byte ColorCompare = 0x00;    // index 2
  Byte DataRotate = 0x00;      // index 3: rotate count and function select (0 = replace)
  Byte ReadMapSelect = 0x00;   // index 4: the plane a memory read returns
  Byte GraphicsMode = 0x00;    // index 5: write mode in bits 0-1, read mode in bit 3
  Byte Miscellaneous = 0x05;   // index 6
  Byte ColorDontCare = 0x0F;   // index 7
  Byte BitMask = 0xFF;         // index 8: bits set take the new value, the rest the latch
};
using GraphicsControllerRegisters = GraphicsControllerRegisterFile<uint8_t>;

// The low four bits of a plane mask as one byte per plane: byte p is 0xFF where bit p is set.
constexpr uint32_t PlaneBytes(uint8_t planeMask) {
  uint32_t bits = planeMask & 0x0Fu;
  bits = (bits | (bits << 7) | (bits << 14) | (bits << 21)) & 0x01010101u;
  return bits * 0xFFu;
}

}  // namespace kaldir
