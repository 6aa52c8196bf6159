#pragma once

#include <array>
#include <cstdint>

#include "vga/vga_display_memory.hpp"
#include "vga/vga_inline.hpp"

namespace kaldir {

// I/O ports of the Graphics Controller, used as the Sequencer's are.
inline constexpr uint16_t kGraphicsIndexPort = 0x3CE;
inline constexpr uint16_t kGraphicsDataPort = 0x3CF;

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

// The Graphics Controller's registers with their values after a mode set of mode 0x12.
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

// The Graphics Controller: its registers behind ports 0x3CE and 0x3CF, the four latches, and
// the data path between the CPU and display memory. A read loads the latches with the four
// plane bytes at an offset and returns one plane (read mode 0) or the colour compare (read
// mode 1); a write gives the four plane bytes the CPU byte makes with the registers and the
// latches, in all four write modes with Data Rotate's rotation and logical function, which the
// Sequencer's Map Mask then lets into the planes. The words derived from the registers are
// worked out whenever one is written, so the per-byte path stays a few lines; the state is
// held in cells wider than a byte for the reason VgaSequencer gives.
class VgaGraphicsController {
 public:
  // Port 0x3CE, the index of the register the data port writes.
  KALDIR_ALWAYS_INLINE void WriteIndex(uint8_t value) { registers_.Index = value; }
  // Port 0x3CF, the register the index names (kept as written; an index with no register
  // takes nothing). Drivers write with a known index, so each output folds to a few stores.
  KALDIR_ALWAYS_INLINE void WriteData(uint8_t value) {
    switch (registers_.Index) {
      case graphics_index::kSetReset:
        // Set/Reset: bit p becomes a whole byte of ones or zeros for plane p.
        registers_.SetReset = value;
        setResetBytes_ = PlaneBytes(value);
        setResetData_ = setResetBytes_ & setResetPlanes_;
        break;
      case graphics_index::kEnableSetReset:
        // Enable Set/Reset: these planes take Set/Reset, not the CPU byte.
        registers_.EnableSetReset = value;
        setResetPlanes_ = PlaneBytes(value);
        setResetData_ = setResetBytes_ & setResetPlanes_;
        break;
      case graphics_index::kColorCompare:
        registers_.ColorCompare = value;
        break;
      case graphics_index::kDataRotate:
        registers_.DataRotate = value;
        plainReplace_ = IsPlainReplace(registers_.GraphicsMode, value);
        break;
      case graphics_index::kReadMapSelect:
        registers_.ReadMapSelect = value;
        readShift_ = static_cast<uint16_t>(8 * (value & 0x03));
        break;
      case graphics_index::kGraphicsMode:
        registers_.GraphicsMode = value;
        colourCompareRead_ = (value & 0x08) != 0;
        plainReplace_ = IsPlainReplace(value, registers_.DataRotate);
        break;
      case graphics_index::kMiscellaneous:
        registers_.Miscellaneous = value;
        break;
      case graphics_index::kColorDontCare:
        registers_.ColorDontCare = value;
        break;
      case graphics_index::kBitMask:
        // Bit Mask: bits set take the new data, the rest keep the latch.
        registers_.BitMask = value;
        break;
      default:
        break;
    }
  }

  // A read of a display-memory word: loads the latches with it and returns what the read
  // gives, the plane Read Map Select names or, in read mode 1, the colour compare.
  KALDIR_ALWAYS_INLINE uint8_t Read(uint32_t word) {
    latchWord_ = word;
    if (!KALDIR_LIKELY(!colourCompareRead_)) {
      return ColourCompareRead(Latch(), static_cast<uint8_t>(registers_.ColorCompare),
                               static_cast<uint8_t>(registers_.ColorDontCare));
    }
    return static_cast<uint8_t>(latchWord_ >> readShift_);
  }

  // The four plane bytes a write of the CPU byte gives, before Map Mask chooses the planes.
  KALDIR_ALWAYS_INLINE uint32_t WriteResult(uint8_t value) const {
    if (!KALDIR_LIKELY(plainReplace_)) {
      return WriteResultGeneral(
          value, Latch(), BitMaskWord(), static_cast<uint32_t>(setResetPlanes_),
          static_cast<uint32_t>(setResetBytes_), registers_.GraphicsMode, registers_.DataRotate);
    }
    // Write mode 0 without rotation or function, for all four planes at once: each takes the
    // CPU byte (or its Set/Reset byte) where Bit Mask is set and keeps its latch elsewhere.
    const uint64_t data = setResetData_ | (value * uint64_t{0x01010101u} & ~setResetPlanes_);
    const uint64_t bitMask = BitMaskWord();
    return static_cast<uint32_t>((data & bitMask) | (latchWord_ & ~bitMask));
  }

  // The four latches as one word in the layout of display memory, and one of them.
  KALDIR_ALWAYS_INLINE uint32_t Latch() const { return static_cast<uint32_t>(latchWord_); }
  uint8_t LatchOf(int planeIndex) const {
    return static_cast<uint8_t>(latchWord_ >> (8 * planeIndex));
  }
  std::array<uint8_t, 4> Latches() const {
    return {LatchOf(0), LatchOf(1), LatchOf(2), LatchOf(3)};
  }
  void ClearLatches() { latchWord_ = 0; }

  // The registers as the hardware holds them.
  GraphicsControllerRegisters Registers() const;

 private:
  // Write mode 0 with no rotation and the replace function, decided from the values written:
  // reading back the cells just stored costs a stall.
  static bool IsPlainReplace(uint16_t graphicsMode, uint16_t dataRotate) {
    return (graphicsMode & 0x03) == 0 && (dataRotate & 0x1F) == 0;
  }
  // Bit Mask in every plane, worked out where it is used rather than stored: a driver writes
  // the register twice for every pixel.
  KALDIR_ALWAYS_INLINE uint32_t BitMaskWord() const { return registers_.BitMask * 0x01010101u; }
  static uint8_t ColourCompareRead(uint32_t latch, uint8_t colourCompare, uint8_t colourDontCare);
  // Every write mode, rotation and logical function; the registers come as arguments, so that
  // the compiler keeps the common path's state in registers.
  static uint32_t WriteResultGeneral(uint8_t value, uint32_t latch, uint32_t bitMask,
                                     uint32_t setResetPlanes, uint32_t setResetBytes,
                                     uint16_t graphicsMode, uint16_t dataRotate);

  // The members are laid out without holes, so that a copy of the state is a few wide moves.
  uint64_t latchWord_ = 0;
  GraphicsControllerRegisterFile<uint16_t> registers_{};
  uint16_t readShift_ = 0;          // 8 x Read Map Select: the plane a read mode 0 read returns
  bool colourCompareRead_ = false;  // Graphics Mode bit 3: read mode 1
  bool plainReplace_ = true;        // write mode 0, no rotation, replace: the drivers' usual case
  // One byte per plane in the layout of display memory: the planes that take Set/Reset instead
  // of the CPU byte (Enable Set/Reset), the Set/Reset bits as whole bytes, and those bytes for
  // the enabled planes only.
  uint64_t setResetPlanes_ = 0;
  uint64_t setResetBytes_ = 0;
  uint64_t setResetData_ = 0;
};

constexpr uint8_t RotateRight8(uint8_t value, uint8_t count) {
  if (count == 0) return value;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

// Read mode 1: a bit is set where every plane enabled in Color Don't Care matches Color
// Compare.
KALDIR_ALWAYS_INLINE uint8_t VgaGraphicsController::ColourCompareRead(uint32_t latch,
                                                                      uint8_t colourCompare,
                                                                      uint8_t colourDontCare) {
  const uint32_t matches = ~(latch ^ PlaneBytes(colourCompare)) | ~PlaneBytes(colourDontCare);
  const uint32_t halves = matches & (matches >> 16);
  return static_cast<uint8_t>(halves & (halves >> 8));
}

KALDIR_ALWAYS_INLINE uint32_t VgaGraphicsController::WriteResultGeneral(
    uint8_t value, uint32_t latch, uint32_t bitMask, uint32_t setResetPlanes,
    uint32_t setResetBytes, uint16_t graphicsMode, uint16_t dataRotate) {
  // Data Rotate bits 0-2 rotate the CPU byte; bits 3-4 choose the function with the latch.
  const auto rotateCount = static_cast<uint8_t>(dataRotate & 0x07);
  const int logicalFunction = (dataRotate >> 3) & 0x03;
  uint32_t data = 0;
  switch (graphicsMode & 0x03) {
    case 0:
      data = (setResetBytes & setResetPlanes) |
             (RotateRight8(value, rotateCount) * 0x01010101u & ~setResetPlanes);
      break;
    case 1:
      return latch;  // Write mode 1 copies the latches; Bit Mask and function do not apply.
    case 2:
      // Bit p of the CPU byte fills plane p.
      data = PlaneBytes(value);
      break;
    default:
      // Write mode 3: the rotated CPU byte narrows the Bit Mask; Set/Reset gives the data.
      bitMask &= RotateRight8(value, rotateCount) * 0x01010101u;
      data = setResetBytes;
      break;
  }
  switch (logicalFunction) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return (data & bitMask) | (latch & ~bitMask);
}

}  // namespace kaldir
