/*
 * Narrows the 16-bit register cells to bytes without loss, since the port writes store only byte
 * values; the initialisers go by position, so their order must match the struct's members.
 */
#include "vga/vga_graphics_controller.hpp"

namespace kaldir {

GraphicsControllerRegisters VgaGraphicsController::Registers() const {
  const auto& r = registers_;
  return {static_cast<uint8_t>(r.Index),          static_cast<uint8_t>(r.SetReset),
          static_cast<uint8_t>(r.EnableSetReset), static_cast<uint8_t>(r.ColorCompare),
          static_cast<uint8_t>(r.DataRotate),     static_cast<uint8_t>(r.ReadMapSelect),
          static_cast<uint8_t>(r.GraphicsMode),   static_cast<uint8_t>(r.Miscellaneous),
          static_cast<uint8_t>(r.ColorDontCare),  static_cast<uint8_t>(r.BitMask)};
}

}  // namespace kaldir
