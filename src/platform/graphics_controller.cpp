/*
 * Stores one byte sent to the data port in the register chosen by the current index, then
 * refreshes the plane settings that memory reads and writes work from.
 */
#include "platform/vga_adapter.hpp"

namespace kaldir {

// Registers are kept as written; only the bits the hardware implements take effect.
void VgaAdapter::WriteGraphicsController(uint8_t index, uint8_t value) {
  switch (index) {
    case graphics_index::kSetReset:
      graphics_.SetReset = value;
      break;
    case graphics_index::kEnableSetReset:
      graphics_.EnableSetReset = value;
      break;
    case graphics_index::kColorCompare:
      graphics_.ColorCompare = value;
      break;
    case graphics_index::kDataRotate:
      graphics_.DataRotate = value;
      break;
    case graphics_index::kReadMapSelect:
      graphics_.ReadMapSelect = value;
      break;
    case graphics_index::kGraphicsMode:
      graphics_.GraphicsMode = value;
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
      // Leaving here skips the recompute, since no register has changed.
      return;  // No register at this index.
  }
  // PlaneByte and ReadByte use cached fields such as writeMode_ and rotateCount_, which would
  // otherwise keep the old register values.
  RecomputeDerived();
}

}  // namespace kaldir
