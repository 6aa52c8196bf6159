#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The memory and port paths run for every pixel a driver draws; they are forced inline so that
// no build (link-time optimisation included) leaves a call on that path.
#if defined(__GNUC__) || defined(__clang__)
#define KALDIR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KALDIR_ALWAYS_INLINE inline
#endif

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

inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr std::size_t kPlaneSize = 65536;
inline constexpr int kPlaneCount = 4;

// Sequencer registers (index port 0x3C4).
struct SequencerRegisters {
  uint8_t Index = 0;
  uint8_t Reset = 0x03;               // index 0
  uint8_t ClockingMode = 0x01;        // index 1
  uint8_t MapMask = 0x0F;             // index 2: planes that a memory write may change
  uint8_t CharacterMapSelect = 0x00;  // index 3
  uint8_t MemoryMode = 0x06;          // index 4
};

// Graphics Controller registers (index port 0x3CE).
struct GraphicsControllerRegisters {
  uint8_t Index = 0;
  uint8_t SetReset = 0x00;        // index 0: the value written to planes enabled in index 1
  uint8_t EnableSetReset = 0x00;  // index 1: planes that take Set/Reset instead of the CPU byte
  uint8_t ColorCompare = 0x00;    // index 2
  uint8_t DataRotate = 0x00;      // index 3: rotate count and function select (0 = replace)
  uint8_t ReadMapSelect = 0x00;   // index 4: the plane a memory read returns
  uint8_t GraphicsMode = 0x00;    // index 5: write mode in bits 0-1, read mode in bit 3
  uint8_t Miscellaneous = 0x05;   // index 6
  uint8_t ColorDontCare = 0x0F;   // index 7
  uint8_t BitMask = 0xFF;         // index 8: bits set take the new value, the rest the latch
};

// The low four bits of a plane mask as one byte per plane: byte p is 0xFF where bit p is set.
constexpr uint32_t PlaneBytes(uint8_t planeMask) {
  uint32_t bits = planeMask & 0x0Fu;
  bits = (bits | (bits << 7) | (bits << 14) | (bits << 21)) & 0x01010101u;
  return bits * 0xFFu;
}

// One port output, as recorded for tests.
struct PortWrite {
  uint16_t Port = 0;
  uint16_t Value = 0;  // for a byte output, the byte
  bool Word = true;

  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// Display memory as the adapter's data path sees it: one 32-bit word per offset, plane p in
// bits 8p to 8p + 7, so that a latch load is one load and a write one masked store.
using DisplayMemory = std::array<uint32_t, kPlaneSize>;

// The emulated VGA adapter: four bit planes of 64 KiB, four latches, the Sequencer and
// Graphics Controller registers, the palette (attribute palette registers and DAC), and the
// display-memory window at segment 0xA000. Memory accesses behave as a VGA's in all four write
// modes and both read modes, with Data Rotate's rotation and logical function. Every offset
// wraps within the 64 KiB window, so no access can reach outside the planes. Registers change
// only through port output (a mode reset included).
class VgaAdapter {
 public:
  VgaAdapter();

  // Port output. A word to an index port sets the index (low byte) and that register (high
  // byte); a byte to an index port sets the index, a byte to a data port the indexed register.
  void OutWord(uint16_t port, uint16_t value);
  void OutByte(uint16_t port, uint8_t value);

  // Display memory at 0xA000:offset. A read loads the four latches with the byte at that
  // offset of every plane and returns the plane named by Read Map Select. A write changes the
  // planes enabled in Map Mask: (d AND Bit Mask) OR (latch AND NOT Bit Mask), d being the
  // Set/Reset byte for planes enabled in Enable Set/Reset and the CPU byte for the others.
  uint8_t ReadByte(uint16_t offset);
  void WriteByte(uint16_t offset, uint8_t value);
  // A 16-bit write: the low byte at offset, the high byte at offset + 1 (wrapping).
  void WriteWord(uint16_t offset, uint16_t value);
  // What a string store of wordCount words does: the same as that many WriteWord calls at
  // offset, offset + 2, ... (wrapping), with the same planes, latches and counts, in one pass.
  void WriteWordRun(uint16_t offset, uint32_t wordCount, uint16_t value);

  // What a mode set does: all four planes cleared, the registers and latches in the default
  // state of mode 0x12 (Map Mask 0x0F, Set/Reset 0, Enable Set/Reset 0, Data Rotate 0,
  // Read Map Select 0, write and read mode 0, Bit Mask 0xFF), and the default palette.
  void ResetForMode12();
  // The same without clearing the planes (a mode set that keeps display memory).
  void ResetRegisters();
  // Loads the standard VGA default 16-colour palette (attribute registers and DAC).
  void LoadDefaultPalette();

  // State, for the driver-independent parts of the system (front-ends, tests).
  const SequencerRegisters& Sequencer() const { return sequencer_; }
  const GraphicsControllerRegisters& GraphicsController() const { return graphics_; }
  std::array<uint8_t, 4> Latches() const {
    return {LatchOf(0), LatchOf(1), LatchOf(2), LatchOf(3)};
  }
  // All of display memory, for conversions and copies.
  const DisplayMemory& Memory() const { return memory_; }
  // One plane's byte at an offset, and the whole plane as bytes.
  uint8_t PlaneByte(int planeIndex, uint16_t offset) const {
    return static_cast<uint8_t>(memory_[offset] >> (8 * planeIndex));
  }
  std::vector<uint8_t> CopyPlane(int planeIndex) const;
  // Changes display memory without going through the registers or latches (a test's or a
  // front-end's direct access); counts as a change.
  void SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value);
  // Copies the first offsetCount offsets of all four planes from another adapter.
  void CopyMemoryFrom(const VgaAdapter& source, std::size_t offsetCount);
  // The 4-bit colour of a pixel of the 640 x 480 planar picture (no latch or register
  // effect), for tests and front-ends; 0 for a point outside the picture.
  uint8_t PixelColour(int column, int screenLine) const;

  // Palette: 16 attribute palette registers (each a 6-bit DAC index) and 256 DAC entries of
  // three 6-bit intensities (red, green, blue).
  std::array<uint8_t, 16> AttributePalette{};
  std::array<std::array<uint8_t, 3>, 256> Dac{};

  // Tracing for tests and benchmarks: the port writes in order (recorded only while
  // recording is on) and the number of memory reads and writes since the last mark.
  void SetRecording(bool on) { recording_ = on; }
  void Mark();
  const std::vector<PortWrite>& PortWritesSinceMark() const { return portWrites_; }
  uint64_t ReadsSinceMark() const { return reads_; }
  uint64_t WritesSinceMark() const { return writeCount_ - writesAtMark_; }

  // Grows with every memory write, mode reset and direct change of display memory, and is
  // never reset, so a front-end can tell whether the planes may have changed since it last
  // showed them. The palette members are not covered; a front-end compares them itself.
  uint64_t ChangeCount() const { return writeCount_ + otherChanges_; }

 private:
  void PortOut(uint16_t port, uint8_t value);
  // The one place each register group's registers are written, with what is derived from them.
  void WriteSequencerRegister(uint8_t index, uint8_t value);
  void WriteGraphicsRegister(uint8_t index, uint8_t value);
  void WriteModeRegisters(uint8_t graphicsMode, uint8_t dataRotate);
  uint8_t LatchOf(int planeIndex) const {
    return static_cast<uint8_t>(latchWord_ >> (8 * planeIndex));
  }
  uint8_t ColourCompareRead() const;
  // The four plane bytes a write of the CPU byte produces, before Map Mask chooses the planes
  // that take them: every write mode, rotation and logical function.
  uint32_t WriteResultGeneral(uint8_t value) const;
  uint32_t WriteResult(uint8_t value) const;
  void Store(uint16_t offset, uint32_t result) {
    uint32_t& word = memory_[offset];
    word = (word & ~writtenPlanes_) | (result & writtenPlanes_);
  }

  DisplayMemory memory_{};
  // The four latches as one word, in the layout of display memory.
  uint32_t latchWord_ = 0;
  SequencerRegisters sequencer_{};
  GraphicsControllerRegisters graphics_{};
  // Derived from the registers whenever one is written, so the memory path stays short. Each
  // word is one byte per plane in the layout of display memory: the planes a write changes
  // (Map Mask), the planes that take Set/Reset instead of the CPU byte (Enable Set/Reset), the
  // Set/Reset bits as whole bytes, those bytes for the enabled planes only, and Bit Mask in
  // every plane.
  uint32_t writtenPlanes_ = 0;
  uint32_t setResetPlanes_ = 0;
  uint32_t setResetBytes_ = 0;
  uint32_t setResetData_ = 0;
  uint32_t bitMaskWord_ = 0;
  uint8_t readShift_ = 0;           // 8 x Read Map Select: the plane a read mode 0 read returns
  uint8_t writeMode_ = 0;           // Graphics Mode bits 0-1
  uint8_t rotateCount_ = 0;         // Data Rotate bits 0-2
  uint8_t logicalFunction_ = 0;     // Data Rotate bits 3-4: replace, AND, OR, XOR with the latch
  bool colourCompareRead_ = false;  // Graphics Mode bit 3: read mode 1
  bool plainReplace_ = true;        // write mode 0, no rotation, replace: the drivers' usual case

  bool recording_ = false;
  std::vector<PortWrite> portWrites_;
  // Counters stay in 64-bit members apart from the 32-bit memory words, so a store to display
  // memory never makes the compiler reload them.
  uint64_t reads_ = 0;
  uint64_t writeCount_ = 0;  // every memory write since construction
  uint64_t writesAtMark_ = 0;
  uint64_t otherChanges_ = 0;  // mode resets and direct changes
};

// The memory and port paths run for every pixel a driver draws, so they are defined here where
// the compiler can fold them into the driver's code.

KALDIR_ALWAYS_INLINE void VgaAdapter::OutWord(uint16_t port, uint16_t value) {
  if (recording_) portWrites_.push_back({port, value, true});
  // A 16-bit output puts the low byte on the port and the high byte on the next port up.
  PortOut(port, static_cast<uint8_t>(value & 0xFF));
  PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

KALDIR_ALWAYS_INLINE void VgaAdapter::OutByte(uint16_t port, uint8_t value) {
  if (recording_) portWrites_.push_back({port, value, false});
  PortOut(port, value);
}

// Ports other than the two register groups are not emulated; outputs to them are dropped.
KALDIR_ALWAYS_INLINE void VgaAdapter::PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kSequencerIndexPort:
      sequencer_.Index = value;
      break;
    case kSequencerDataPort:
      WriteSequencerRegister(sequencer_.Index, value);
      break;
    case kGraphicsIndexPort:
      graphics_.Index = value;
      break;
    case kGraphicsDataPort:
      WriteGraphicsRegister(graphics_.Index, value);
      break;
    default:
      break;
  }
}

// Registers are kept as written; only the bits the hardware implements take effect. Drivers
// write with a known index, so after inlining each output folds down to its own few stores.
KALDIR_ALWAYS_INLINE void VgaAdapter::WriteSequencerRegister(uint8_t index, uint8_t value) {
  switch (index) {
    case sequencer_index::kReset:
      sequencer_.Reset = value;
      break;
    case sequencer_index::kClockingMode:
      sequencer_.ClockingMode = value;
      break;
    case sequencer_index::kMapMask:
      // Map Mask: only planes whose bit is set take a memory write.
      sequencer_.MapMask = value;
      writtenPlanes_ = PlaneBytes(value);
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

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteGraphicsRegister(uint8_t index, uint8_t value) {
  switch (index) {
    case graphics_index::kSetReset:
      // Set/Reset: bit p becomes a whole byte of ones or zeros for plane p.
      graphics_.SetReset = value;
      setResetBytes_ = PlaneBytes(value);
      setResetData_ = setResetBytes_ & setResetPlanes_;
      break;
    case graphics_index::kEnableSetReset:
      // Enable Set/Reset: these planes take Set/Reset, not the CPU byte.
      graphics_.EnableSetReset = value;
      setResetPlanes_ = PlaneBytes(value);
      setResetData_ = setResetBytes_ & setResetPlanes_;
      break;
    case graphics_index::kColorCompare:
      graphics_.ColorCompare = value;
      break;
    case graphics_index::kDataRotate:
      graphics_.DataRotate = value;
      WriteModeRegisters(graphics_.GraphicsMode, value);
      break;
    case graphics_index::kReadMapSelect:
      graphics_.ReadMapSelect = value;
      readShift_ = static_cast<uint8_t>(8 * (value & 0x03));
      break;
    case graphics_index::kGraphicsMode:
      graphics_.GraphicsMode = value;
      WriteModeRegisters(value, graphics_.DataRotate);
      break;
    case graphics_index::kMiscellaneous:
      graphics_.Miscellaneous = value;
      break;
    case graphics_index::kColorDontCare:
      graphics_.ColorDontCare = value;
      break;
    case graphics_index::kBitMask:
      // Bit Mask: bits set take the new data, the rest keep the latch.
      graphics_.BitMask = value;
      bitMaskWord_ = value * 0x01010101u;
      break;
    default:
      break;  // No register at this index.
  }
}

// Decided from the values written: reading back the bytes just stored costs a stall.
KALDIR_ALWAYS_INLINE void VgaAdapter::WriteModeRegisters(uint8_t graphicsMode, uint8_t dataRotate) {
  writeMode_ = graphicsMode & 0x03;
  colourCompareRead_ = (graphicsMode & 0x08) != 0;
  rotateCount_ = dataRotate & 0x07;
  logicalFunction_ = (dataRotate >> 3) & 0x03;
  plainReplace_ = (graphicsMode & 0x03) == 0 && (dataRotate & 0x1F) == 0;
}

KALDIR_ALWAYS_INLINE uint8_t VgaAdapter::ReadByte(uint16_t offset) {
  ++reads_;
  latchWord_ = memory_[offset];
  if (colourCompareRead_) return ColourCompareRead();
  return static_cast<uint8_t>(latchWord_ >> readShift_);
}

KALDIR_ALWAYS_INLINE uint32_t VgaAdapter::WriteResult(uint8_t value) const {
  if (!plainReplace_) return WriteResultGeneral(value);
  // Write mode 0 without rotation or function, for all four planes at once: each takes the CPU
  // byte (or its Set/Reset byte) where Bit Mask is set and keeps its latch elsewhere.
  const uint32_t data = setResetData_ | (value * 0x01010101u & ~setResetPlanes_);
  return (data & bitMaskWord_) | (latchWord_ & ~bitMaskWord_);
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteByte(uint16_t offset, uint8_t value) {
  ++writeCount_;
  Store(offset, WriteResult(value));
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteWord(uint16_t offset, uint16_t value) {
  WriteByte(offset, static_cast<uint8_t>(value & 0xFF));
  WriteByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace kaldir
