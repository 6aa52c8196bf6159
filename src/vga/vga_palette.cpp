#include "vga/vga_palette.hpp"

#include <cstddef>

namespace kaldir {

namespace {

// Attribute palette registers of the 16-colour modes: colour 6 points at the brown DAC entry
// 0x14, colours 8 to 15 at the bright entries 0x38 to 0x3F.
constexpr std::array<uint8_t, 16> kDefaultAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

// The first 64 DAC entries hold the EGA-compatible colours: bits 0, 1 and 2 of the entry add
// two thirds of blue, green and red (0x2A), bits 3, 4 and 5 one third (0x15). The other
// entries are black.
void VgaPalette::LoadDefault() {
  AttributePalette = kDefaultAttributePalette;
  for (std::size_t entry = 0; entry < Dac.size(); ++entry) {
    if (entry >= 64) {
      Dac[entry] = {0, 0, 0};
      continue;
    }
    const auto intensity = [entry](unsigned strongBit, unsigned weakBit) {
      return static_cast<uint8_t>(((entry >> strongBit) & 1) * 0x2A +
                                  ((entry >> weakBit) & 1) * 0x15);
    };
    Dac[entry] = {intensity(2, 5), intensity(1, 4), intensity(0, 3)};
  }
}

}  // namespace kaldir
