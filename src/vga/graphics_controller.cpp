#include "vga/vga_adapter.hpp"

namespace kaldir {

// Registers are kept as written; only the bits the hardware implements take effect. A write
// updates only what is derived from that register; the memory path reads the rest as it stands.
// The port path sets Bit Mask, Set/Reset and Enable Set/Reset itself, the same way, because
// drivers write them for every line and pixel; their cases here keep the register file whole.
void VgaAdapter::WriteGraphicsController(uint8_t index, uint8_t value) {
  switch (index) {
    case graphics_index::kSetReset:
      graphics_.SetReset = value;
      // Set/Reset: bit p becomes a whole byte of ones or zeros for plane p.
      setResetBytes_ = PlaneBytes(value);
      break;
    case graphics_index::kEnableSetReset:
      graphics_.EnableSetReset = value;
      // Enable Set/Reset: these planes take Set/Reset, not the CPU byte.
      setResetPlanes_ = PlaneBytes(value);
      break;
    case graphics_index::kColorCompare:
      graphics_.ColorCompare = value;
      break;
    case graphics_index::kDataRotate:
      graphics_.DataRotate = value;
      rotateCount_ = value & 0x07;
      logicalFunction_ = (value >> 3) & 0x03;
      // Decided from the value itself: reading back the bytes just stored costs a stall.
      plainReplace_ = writeMode_ == 0 && (value & 0x1F) == 0;
      break;
    case graphics_index::kReadMapSelect:
      graphics_.ReadMapSelect = value;
      break;
    case graphics_index::kGraphicsMode:
      graphics_.GraphicsMode = value;
      writeMode_ = value & 0x03;
      colourCompareRead_ = (value & 0x08) != 0;
      plainReplace_ = (value & 0x03) == 0 && (graphics_.DataRotate & 0x1F) == 0;
      break;
    case graphics_index::kMiscellaneous:
      graphics_.Miscellaneous = value;
      break;
    case graphics_index::kColorDontCare:
      graphics_.ColorDontCare = value;
      break;
    case graphics_index::kBitMask:
      graphics_.BitMask = value;
      break;
    default:
      break;  // No register at this index.
  }
}

}  // namespace kaldir
