#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vga/vga_registers.hpp"

// The memory and port paths run for every pixel a driver draws; they are forced inline so that
// no build (link-time optimisation included) leaves a call on that path.
#if defined(__GNUC__) || defined(__clang__)
#define KALDIR_ALWAYS_INLINE inline __attribute__((always_inline))
#define KALDIR_LIKELY(condition) __builtin_expect(!!(condition), 1)
// For the lambdas handed to WithPorts, written after the parameter list: link-time optimisation
// otherwise leaves a lambda's body out of line with the Ports object in memory.
#define KALDIR_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KALDIR_INLINE_LAMBDA
#define KALDIR_ALWAYS_INLINE inline
#define KALDIR_LIKELY(condition) (condition)
#endif

namespace kaldir {

// Display memory: four planes of 64 KiB in the window at segment 0xA000.
inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr std::size_t kPlaneSize = 65536;
inline constexpr int kPlaneCount = 4;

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
 private:
  // The registers and latches with the words derived from them: everything that port output
  // and memory accesses read or change besides display memory, with the code that does so. The
  // adapter holds one; a stretch of driver code (Ports) works on a copy and puts it back.
  struct Registers {
    void PortOut(uint16_t port, uint8_t value);
    // The one place each register group's registers are written, with what is derived from
    // them.
    void WriteSequencerRegister(uint16_t index, uint8_t value);
    void WriteGraphicsRegister(uint16_t index, uint8_t value);
    // Write mode 0 with no rotation and the replace function, decided from the values
    // written: reading back the cells just stored costs a stall.
    static bool IsPlainReplace(uint16_t graphicsMode, uint16_t dataRotate) {
      return (graphicsMode & 0x03) == 0 && (dataRotate & 0x1F) == 0;
    }
    uint8_t LatchOf(int planeIndex) const {
      return static_cast<uint8_t>(latchWord_ >> (8 * planeIndex));
    }
    uint32_t Latch() const { return static_cast<uint32_t>(latchWord_); }
    // The planes a write changes (Map Mask) as a word in the layout of display memory.
    uint32_t WrittenPlanes() const { return static_cast<uint32_t>(writtenPlanes_); }
    // Bit Mask in every plane, worked out where it is used rather than stored: a driver writes
    // the register twice for every pixel.
    uint32_t BitMaskWord() const { return graphics_.BitMask * 0x01010101u; }
    // Read mode 1 on the latches.
    static uint8_t ColourCompareRead(uint32_t latch, uint8_t colourCompare, uint8_t colourDontCare);
    // The four plane bytes a write of the CPU byte produces, before Map Mask chooses the
    // planes that take them, in every write mode, rotation and logical function; the registers
    // come as arguments, so that the compiler keeps the common path's state in registers.
    static uint32_t WriteResultGeneral(uint8_t value, uint32_t latch, uint32_t bitMask,
                                       uint32_t setResetPlanes, uint32_t setResetBytes,
                                       uint16_t graphicsMode, uint16_t dataRotate);
    // Loads the latches with a display-memory word and returns what the read gives.
    uint8_t LatchWord(uint32_t word);
    uint32_t WriteResult(uint8_t value) const;
    // A display-memory word after a write that produced `result`: the planes in Map Mask
    // change.
    KALDIR_ALWAYS_INLINE uint32_t Stored(uint32_t word, uint32_t result) const {
      const uint32_t written = WrittenPlanes();
      return (word & ~written) | (result & written);
    }

    // The four latches as one word, in the layout of display memory. The latches and the
    // words derived from the registers are held in 64-bit members (only the low 32 bits used):
    // a store to display memory, a 32-bit word, cannot change them, so the compiler keeps them
    // in registers across the stores of a pixel instead of reloading them after each one.
    uint64_t latchWord_ = 0;
    // The registers in 16-bit cells (values 0 to 255). A store of a byte may change any object
    // as far as the compiler knows, which would make it reload every piece of state after each
    // register write of a pixel; a 16-bit store cannot change the 32-bit memory words or the
    // 64-bit state below.
    SequencerRegisterFile<uint16_t> sequencer_{};
    GraphicsControllerRegisterFile<uint16_t> graphics_{};
    // Derived from the registers whenever one is written, so the memory path stays short.
    // Each word is one byte per plane in the layout of display memory: the planes a write
    // changes (Map Mask), the planes that take Set/Reset instead of the CPU byte (Enable
    // Set/Reset), the Set/Reset bits as whole bytes, and those bytes for the enabled planes
    // only.
    uint64_t writtenPlanes_ = 0;
    uint64_t setResetPlanes_ = 0;
    uint64_t setResetBytes_ = 0;
    uint64_t setResetData_ = 0;
    uint16_t readShift_ = 0;          // 8 x Read Map Select: the plane a read mode 0 read returns
    bool colourCompareRead_ = false;  // Graphics Mode bit 3: read mode 1
    bool plainReplace_ = true;        // write mode 0, no rotation, replace: the drivers' usual case
  };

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

  // The port and memory paths above for a stretch of driver code, with the test of whether port
  // writes are recorded made once for the stretch (see WithPorts) instead of on every output.
  // The stretch works on its own copy of the registers and latches, and holds the
  // display-memory word it last read or wrote, writing it back when it reaches another offset:
  // a pixel writes four registers and reads and writes the same word three times, and going
  // through the adapter's memory each time made every step wait for the one before. Both go
  // back at the end of the stretch; until then the adapter lags behind, so the stretch reaches
  // it only through these calls, and lends it out with Flush and Refresh around anything else
  // that looks at it. A stretch that reaches each offset once, a single pixel or the runs of a
  // line or bar, gains nothing from the copies and is made with kHold false: it then works on
  // the adapter's own state, and Flush and Refresh do nothing.
  template <bool kRecord, bool kHold = true>
  class Ports {
   public:
    explicit Ports(VgaAdapter& adapter) : adapter_(adapter) {
      if constexpr (kHold) {
        regs_ = adapter.regs_;
        heldWord_ = adapter.memory_[0];
      }
    }
    KALDIR_ALWAYS_INLINE void OutWord(uint16_t port, uint16_t value) {
      if constexpr (kRecord) adapter_.portWrites_.push_back({port, value, true});
      Regs().PortOut(port, static_cast<uint8_t>(value & 0xFF));
      Regs().PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    KALDIR_ALWAYS_INLINE void OutByte(uint16_t port, uint8_t value) {
      if constexpr (kRecord) adapter_.portWrites_.push_back({port, value, false});
      Regs().PortOut(port, value);
    }
    KALDIR_ALWAYS_INLINE uint8_t ReadByte(uint16_t offset) {
      ++accesses_;
      return Regs().LatchWord(Held(offset));
    }
    KALDIR_ALWAYS_INLINE void WriteByte(uint16_t offset, uint8_t value) {
      accesses_ += kOneWrite;
      uint32_t& word = Held(offset);
      word = Regs().Stored(word, Regs().WriteResult(value));
    }
    // Brings the adapter up to date (registers, latches and the held word), for a look or a
    // change from outside the stretch, such as a read through the driver's slot.
    KALDIR_ALWAYS_INLINE void Flush() {
      if constexpr (kHold) {
        WriteBack();
        adapter_.regs_ = regs_;
      }
    }
    // Takes the adapter's state again after such an outside access.
    KALDIR_ALWAYS_INLINE void Refresh() {
      if constexpr (kHold) {
        regs_ = adapter_.regs_;
        heldWord_ = adapter_.memory_[heldOffset_];
      }
    }
    // The accesses are counted here, in one register, and added to the adapter's counts at the
    // end: reads in the low 32 bits, writes in the high 32 bits (a stretch of driver code makes
    // far fewer than 2^32 of either).
    KALDIR_ALWAYS_INLINE ~Ports() {
      Flush();
      adapter_.reads_ += accesses_ & 0xFFFFFFFFu;
      adapter_.writeCount_ += accesses_ >> 32;
    }
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

   private:
    static constexpr uint64_t kOneWrite = uint64_t{1} << 32;
    KALDIR_ALWAYS_INLINE void WriteBack() { adapter_.memory_[heldOffset_] = heldWord_; }
    KALDIR_ALWAYS_INLINE Registers& Regs() {
      if constexpr (kHold) {
        return regs_;
      } else {
        return adapter_.regs_;
      }
    }
    KALDIR_ALWAYS_INLINE uint32_t& Held(uint16_t offset) {
      if constexpr (!kHold) return adapter_.memory_[offset];
      if (offset != heldOffset_) {
        WriteBack();
        heldOffset_ = offset;
        heldWord_ = adapter_.memory_[offset];
      }
      return heldWord_;
    }
    VgaAdapter& adapter_;
    Registers regs_;
    uint64_t accesses_ = 0;
    uint16_t heldOffset_ = 0;
    uint32_t heldWord_ = 0;
  };
  // Calls body(ports) with a Ports object and returns what it returns. Without it every output
  // tests whether recording is on, and the call that records, though never taken, makes the
  // compiler reload all of the adapter's state after each output. Recording must not be
  // switched inside body.
  // WithPortsUnheld does the same for a stretch that reaches each offset once (a single pixel,
  // the runs of a line or bar), on the adapter's own state.
  template <typename Body>
  KALDIR_ALWAYS_INLINE auto WithPorts(Body&& body) {
    if (recording_) {
      Ports<true> ports(*this);
      return body(ports);
    }
    Ports<false> ports(*this);
    return body(ports);
  }
  template <typename Body>
  KALDIR_ALWAYS_INLINE auto WithPortsUnheld(Body&& body) {
    if (recording_) {
      Ports<true, false> ports(*this);
      return body(ports);
    }
    Ports<false, false> ports(*this);
    return body(ports);
  }

  // What a mode set does: all four planes cleared, the registers and latches in the default
  // state of mode 0x12 (Map Mask 0x0F, Set/Reset 0, Enable Set/Reset 0, Data Rotate 0,
  // Read Map Select 0, write and read mode 0, Bit Mask 0xFF), and the default palette.
  void ResetForMode12();
  // The same without clearing the planes (a mode set that keeps display memory).
  void ResetRegisters();
  // Loads the standard VGA default 16-colour palette (attribute registers and DAC).
  void LoadDefaultPalette();

  // State, for the driver-independent parts of the system (front-ends, tests).
  SequencerRegisters Sequencer() const;
  GraphicsControllerRegisters GraphicsController() const;
  std::array<uint8_t, 4> Latches() const {
    return {regs_.LatchOf(0), regs_.LatchOf(1), regs_.LatchOf(2), regs_.LatchOf(3)};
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
  KALDIR_ALWAYS_INLINE void PortOut(uint16_t port, uint8_t value) { regs_.PortOut(port, value); }
  KALDIR_ALWAYS_INLINE uint8_t LoadLatches(uint16_t offset) {
    return regs_.LatchWord(memory_[offset]);
  }
  KALDIR_ALWAYS_INLINE void Store(uint16_t offset, uint32_t result) {
    uint32_t& word = memory_[offset];
    word = regs_.Stored(word, result);
  }

  DisplayMemory memory_{};
  Registers regs_;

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
KALDIR_ALWAYS_INLINE void VgaAdapter::Registers::PortOut(uint16_t port, uint8_t value) {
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
KALDIR_ALWAYS_INLINE void VgaAdapter::Registers::WriteSequencerRegister(uint16_t index,
                                                                        uint8_t value) {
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

KALDIR_ALWAYS_INLINE void VgaAdapter::Registers::WriteGraphicsRegister(uint16_t index,
                                                                       uint8_t value) {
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
      plainReplace_ = IsPlainReplace(graphics_.GraphicsMode, value);
      break;
    case graphics_index::kReadMapSelect:
      graphics_.ReadMapSelect = value;
      readShift_ = static_cast<uint16_t>(8 * (value & 0x03));
      break;
    case graphics_index::kGraphicsMode:
      graphics_.GraphicsMode = value;
      colourCompareRead_ = (value & 0x08) != 0;
      plainReplace_ = IsPlainReplace(value, graphics_.DataRotate);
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
      break;
    default:
      break;  // No register at this index.
  }
}

constexpr uint8_t RotateRight8(uint8_t value, uint8_t count) {
  if (count == 0) return value;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

// Read mode 1: a bit is set where every plane enabled in Color Don't Care matches Color
// Compare.
KALDIR_ALWAYS_INLINE uint8_t VgaAdapter::Registers::ColourCompareRead(uint32_t latch,
                                                                      uint8_t colourCompare,
                                                                      uint8_t colourDontCare) {
  const uint32_t matches = ~(latch ^ PlaneBytes(colourCompare)) | ~PlaneBytes(colourDontCare);
  const uint32_t halves = matches & (matches >> 16);
  return static_cast<uint8_t>(halves & (halves >> 8));
}

KALDIR_ALWAYS_INLINE uint32_t VgaAdapter::Registers::WriteResultGeneral(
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

KALDIR_ALWAYS_INLINE uint8_t VgaAdapter::Registers::LatchWord(uint32_t word) {
  latchWord_ = word;
  if (!KALDIR_LIKELY(!colourCompareRead_)) {
    return ColourCompareRead(Latch(), static_cast<uint8_t>(graphics_.ColorCompare),
                             static_cast<uint8_t>(graphics_.ColorDontCare));
  }
  return static_cast<uint8_t>(latchWord_ >> readShift_);
}

KALDIR_ALWAYS_INLINE uint8_t VgaAdapter::ReadByte(uint16_t offset) {
  ++reads_;
  return LoadLatches(offset);
}

KALDIR_ALWAYS_INLINE uint32_t VgaAdapter::Registers::WriteResult(uint8_t value) const {
  if (!KALDIR_LIKELY(plainReplace_)) {
    return WriteResultGeneral(value, Latch(), BitMaskWord(), static_cast<uint32_t>(setResetPlanes_),
                              static_cast<uint32_t>(setResetBytes_), graphics_.GraphicsMode,
                              graphics_.DataRotate);
  }
  // Write mode 0 without rotation or function, for all four planes at once: each takes the CPU
  // byte (or its Set/Reset byte) where Bit Mask is set and keeps its latch elsewhere.
  const uint64_t data = setResetData_ | (value * uint64_t{0x01010101u} & ~setResetPlanes_);
  const uint64_t bitMask = BitMaskWord();
  return static_cast<uint32_t>((data & bitMask) | (latchWord_ & ~bitMask));
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteByte(uint16_t offset, uint8_t value) {
  ++writeCount_;
  Store(offset, regs_.WriteResult(value));
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteWord(uint16_t offset, uint16_t value) {
  WriteByte(offset, static_cast<uint8_t>(value & 0xFF));
  WriteByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace kaldir
