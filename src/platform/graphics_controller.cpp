#include "platform/vga_adapter.hpp"

namespace kaldir {

// Registers are kept as written; only the bits the hardware implements take effect.
void VgaAdapter::WriteGraphicsController(uint8_t index, uint8_t value) {
  switch (index) {
    case 0:
      graphics_.SetReset = value;
      break;
    case 1:
      graphics_.EnableSetReset = value;
      break;
    case 2:
      graphics_.ColorCompare = value;
      break;
    case 3:
      graphics_.DataRotate = value;
      break;
    case 4:
      graphics_.ReadMapSelect = value;
      break;
    case 5:
      graphics_.GraphicsMode = value;
      break;
    case 6:
      graphics_.Miscellaneous = value;
      break;
    case 7:
      graphics_.ColorDontCare = value;
      break;
    case 8:
      graphics_.BitMask = value;
      break;
    default:
      return;  // No register at this index.
  }
  RecomputeDerived();
}

}  // namespace kaldir
