#include "vga/video_bios.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kTextColumns = 80;
// Return EGA information: BH 0 (colour), BL 3 (256 KiB), CH feature bits 0, CL switch
// settings 9 (enhanced colour display).
constexpr uint16_t kEgaInfoBx = 0x0003;
constexpr uint16_t kEgaInfoCx = 0x0009;
// Read display combination: BL 8 (VGA with colour display), BH 0 (no second display).
constexpr uint16_t kDisplayCombinationBx = 0x0008;

bool IsTextMode(uint8_t mode) { return mode <= 0x07; }

}  // namespace

VideoBios::VideoBios(VgaAdapter& adapter, AdapterClass adapterClass)
    : adapter_(adapter), adapterClass_(adapterClass) {}

void VideoBios::Int10(BiosRegisters& regs) {
  if (logging_) requests_.push_back(regs);
  const bool egaClass = adapterClass_ != AdapterClass::None;
  const bool vga = adapterClass_ == AdapterClass::Vga;

  switch (regs.AH()) {
    case 0x00: {
      // Bit 7 of AL keeps display memory as it is.
      const uint8_t mode = regs.AL() & 0x7F;
      const bool keepMemory = (regs.AL() & 0x80) != 0;
      // Only mode 0x12 and the text modes are emulated; any other mode number is ignored, so
      // the display stays in a state the front-ends can show.
      if (mode != kPlanarMode && !IsTextMode(mode)) return;
      if (modeLeaveListener_) modeLeaveListener_(mode_, mode);
      if (keepMemory) {
        adapter_.ResetRegisters();
      } else {
        adapter_.ResetForMode12();
      }
      mode_ = mode;
      if (modeListener_) modeListener_(mode_);
      return;
    }
    case 0x0F:
      regs.AX = static_cast<uint16_t>((kTextColumns << 8) | mode_);
      regs.BX = static_cast<uint16_t>(regs.BX & 0x00FF);  // BH = active page 0
      return;
    case 0x10:
      if (regs.AL() == 0x00 && egaClass) {
        if (regs.BL() < adapter_.Palette.AttributePalette.size()) {
          adapter_.Palette.AttributePalette[regs.BL()] = regs.BH() & 0x3F;
        }
      } else if (regs.AL() == 0x10 && vga) {
        if (regs.BX < adapter_.Palette.Dac.size()) {
          adapter_.Palette.Dac[regs.BX] = {static_cast<uint8_t>(regs.DH() & 0x3F),
                                           static_cast<uint8_t>(regs.CH() & 0x3F),
                                           static_cast<uint8_t>(regs.CL() & 0x3F)};
        }
      }
      return;
    case 0x12:
      if (regs.BL() == 0x10 && egaClass) {
        regs.BX = kEgaInfoBx;
        regs.CX = kEgaInfoCx;
      }
      return;
    case 0x1A:
      if (regs.AL() == 0x00 && vga) {
        regs.AX = static_cast<uint16_t>((regs.AX & 0xFF00) | 0x1A);
        regs.BX = kDisplayCombinationBx;
      }
      return;
    default:
      return;  // Requests this BIOS does not know leave the registers unchanged.
  }
}

}  // namespace kaldir
