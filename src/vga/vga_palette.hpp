#pragma once

#include <array>
#include <cstdint>

namespace kaldir {

// The palette a 16-colour picture is shown through: the Attribute Controller's 16 palette
// registers, each naming a DAC entry (6 bits), and the DAC's 256 entries of three 6-bit
// intensities (red, green, blue).
struct VgaPalette {
  std::array<uint8_t, 16> AttributePalette{};
  std::array<std::array<uint8_t, 3>, 256> Dac{};

  // Loads the standard VGA default 16-colour palette.
  void LoadDefault();
};

}  // namespace kaldir
