#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vga/vga_display_memory.hpp"
#include "vga/vga_graphics_controller.hpp"
#include "vga/vga_inline.hpp"
#include "vga/vga_palette.hpp"
#include "vga/vga_sequencer.hpp"

namespace kaldir {

// One port output, as recorded for tests.
struct PortWrite {
  uint16_t Port = 0;
  uint16_t Value = 0;  // for a byte output, the byte
  bool Word = true;

  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// The emulated VGA adapter: its units (the Sequencer, the Graphics Controller with the
// latches, display memory and the palette) behind the ports and the display-memory window at
// segment 0xA000. Memory accesses behave as a VGA's in all four write modes and both read
// modes, with Data Rotate's rotation and logical function. Every offset wraps within the
// 64 KiB window, so no access can reach outside the planes. Registers change only through
// port output (a mode reset included).
class VgaAdapter {
 private:
  // The register units a port output or a memory access goes through, as one value: the
  // adapter holds one, and a stretch of driver code (Ports) works on a copy and puts it back.
  struct Units {
    VgaGraphicsController GraphicsController;
    VgaSequencer Sequencer;

    // Ports other than the two register groups' are not emulated; outputs to them are dropped.
    KALDIR_ALWAYS_INLINE void PortOut(uint16_t port, uint8_t value) {
      switch (port) {
        case kSequencerIndexPort:
          Sequencer.WriteIndex(value);
          break;
        case kSequencerDataPort:
          Sequencer.WriteData(value);
          break;
        case kGraphicsIndexPort:
          GraphicsController.WriteIndex(value);
          break;
        case kGraphicsDataPort:
          GraphicsController.WriteData(value);
          break;
        default:
          break;
      }
    }
    // A read of a display-memory word through the Graphics Controller.
    KALDIR_ALWAYS_INLINE uint8_t Read(uint32_t word) { return GraphicsController.Read(word); }
    // A display-memory word after a write of the CPU byte: the Graphics Controller makes the
    // four plane bytes, the Sequencer's Map Mask lets them into their planes.
    KALDIR_ALWAYS_INLINE uint32_t Written(uint32_t word, uint8_t value) const {
      return StoredWord(word, GraphicsController.WriteResult(value), Sequencer.WrittenPlanes());
    }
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
  // The stretch works on its own copy of the register units, and holds the display-memory word
  // it last read or wrote, writing it back when it reaches another offset: a pixel writes four
  // registers and reads and writes the same word three times, and going through the adapter's
  // memory each time made every step wait for the one before. Both go back at the end of the
  // stretch; until then the adapter lags behind, so the stretch reaches it only through these
  // calls, and lends it out with Flush and Refresh around anything else that looks at it. A
  // stretch that reaches each offset once, a single pixel or the runs of a line or bar, gains
  // nothing from the copies and is made with kHold false: it then works on the adapter's own
  // state, and Flush and Refresh do nothing.
  template <bool kRecord, bool kHold = true>
  class Ports {
   public:
    explicit Ports(VgaAdapter& adapter) : adapter_(adapter) {
      if constexpr (kHold) {
        units_ = adapter.units_;
        heldWord_ = adapter.memory_[0];
      }
    }
    KALDIR_ALWAYS_INLINE void OutWord(uint16_t port, uint16_t value) {
      if constexpr (kRecord) adapter_.portWrites_.push_back({port, value, true});
      State().PortOut(port, static_cast<uint8_t>(value & 0xFF));
      State().PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    KALDIR_ALWAYS_INLINE void OutByte(uint16_t port, uint8_t value) {
      if constexpr (kRecord) adapter_.portWrites_.push_back({port, value, false});
      State().PortOut(port, value);
    }
    KALDIR_ALWAYS_INLINE uint8_t ReadByte(uint16_t offset) {
      ++accesses_;
      return State().Read(Held(offset));
    }
    KALDIR_ALWAYS_INLINE void WriteByte(uint16_t offset, uint8_t value) {
      accesses_ += kOneWrite;
      uint32_t& word = Held(offset);
      word = State().Written(word, value);
    }
    // Brings the adapter up to date (register units and the held word), for a look or a
    // change from outside the stretch, such as a read through the driver's slot.
    KALDIR_ALWAYS_INLINE void Flush() {
      if constexpr (kHold) {
        WriteBack();
        adapter_.units_ = units_;
      }
    }
    // Takes the adapter's state again after such an outside access.
    KALDIR_ALWAYS_INLINE void Refresh() {
      if constexpr (kHold) {
        units_ = adapter_.units_;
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
    KALDIR_ALWAYS_INLINE VgaAdapter::Units& State() {
      if constexpr (kHold) {
        return units_;
      } else {
        return adapter_.units_;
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
    VgaAdapter::Units units_;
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
  void LoadDefaultPalette() { Palette.LoadDefault(); }

  // State, for the driver-independent parts of the system (front-ends, tests).
  SequencerRegisters Sequencer() const { return units_.Sequencer.Registers(); }
  GraphicsControllerRegisters GraphicsController() const {
    return units_.GraphicsController.Registers();
  }
  std::array<uint8_t, 4> Latches() const { return units_.GraphicsController.Latches(); }
  // All of display memory, for conversions and copies.
  const DisplayMemory& Memory() const { return memory_.Words; }
  // One plane's byte at an offset, and the whole plane as bytes.
  uint8_t PlaneByte(int planeIndex, uint16_t offset) const {
    return memory_.PlaneByte(planeIndex, offset);
  }
  std::vector<uint8_t> CopyPlane(int planeIndex) const { return memory_.CopyPlane(planeIndex); }
  // Changes display memory without going through the registers or latches (a test's or a
  // front-end's direct access); counts as a change.
  void SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value);
  // Copies the first offsetCount offsets of all four planes from another adapter.
  void CopyMemoryFrom(const VgaAdapter& source, std::size_t offsetCount);
  // The 4-bit colour of a pixel of the 640 x 480 planar picture (no latch or register
  // effect), for tests and front-ends; 0 for a point outside the picture.
  uint8_t PixelColour(int column, int screenLine) const {
    return memory_.PixelColour(column, screenLine);
  }

  // The palette the picture is shown through.
  VgaPalette Palette;

  // Tracing for tests and benchmarks: the port writes in order (recorded only while
  // recording is on) and the number of memory reads and writes since the last mark.
  void SetRecording(bool on) { recording_ = on; }
  void Mark();
  const std::vector<PortWrite>& PortWritesSinceMark() const { return portWrites_; }
  uint64_t ReadsSinceMark() const { return reads_; }
  uint64_t WritesSinceMark() const { return writeCount_ - writesAtMark_; }

  // Grows with every memory write, mode reset and direct change of display memory, and is
  // never reset, so a front-end can tell whether the planes may have changed since it last
  // showed them. The palette is not covered; a front-end compares it itself.
  uint64_t ChangeCount() const { return writeCount_ + otherChanges_; }

 private:
  VgaDisplayMemory memory_;
  Units units_;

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
  units_.PortOut(port, static_cast<uint8_t>(value & 0xFF));
  units_.PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

KALDIR_ALWAYS_INLINE void VgaAdapter::OutByte(uint16_t port, uint8_t value) {
  if (recording_) portWrites_.push_back({port, value, false});
  units_.PortOut(port, value);
}

KALDIR_ALWAYS_INLINE uint8_t VgaAdapter::ReadByte(uint16_t offset) {
  ++reads_;
  return units_.Read(memory_[offset]);
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteByte(uint16_t offset, uint8_t value) {
  ++writeCount_;
  uint32_t& word = memory_[offset];
  word = units_.Written(word, value);
}

KALDIR_ALWAYS_INLINE void VgaAdapter::WriteWord(uint16_t offset, uint16_t value) {
  WriteByte(offset, static_cast<uint8_t>(value & 0xFF));
  WriteByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace kaldir
