#include "vga/vga_adapter.hpp"

namespace kaldir {

namespace {

uint8_t RotateRight(uint8_t value, uint8_t count) {
  if (count == 0) return value;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

}  // namespace

void VgaAdapter::RecomputeDerived() {
  // Sequencer index 2, Map Mask: only planes whose bit is set take a memory write.
  writtenPlanes_ = PlaneBytes(sequencer_.MapMask);
  // Graphics Controller index 1, Enable Set/Reset: these planes take Set/Reset, not the CPU byte.
  setResetPlanes_ = PlaneBytes(graphics_.EnableSetReset);
  // Graphics Controller index 0, Set/Reset: bit p becomes a whole byte of ones or zeros.
  setResetBytes_ = PlaneBytes(graphics_.SetReset);
  writeMode_ = graphics_.GraphicsMode & 0x03;
  colourCompareRead_ = (graphics_.GraphicsMode & 0x08) != 0;
  rotateCount_ = graphics_.DataRotate & 0x07;
  logicalFunction_ = (graphics_.DataRotate >> 3) & 0x03;
  plainReplace_ = writeMode_ == 0 && rotateCount_ == 0 && logicalFunction_ == 0;
}

// The byte that plane p receives from a CPU write, after the write mode, the rotation, the
// logical function and the Bit Mask have been applied against that plane's latch.
uint8_t VgaAdapter::PlaneByte(int planeIndex, uint8_t cpuByte) const {
  const uint8_t latch = LatchOf(planeIndex);
  const auto setReset = static_cast<uint8_t>(setResetBytes_ >> (8 * planeIndex));
  const bool fromSetReset = (setResetPlanes_ >> (8 * planeIndex) & 1u) != 0;
  uint8_t bitMask = graphics_.BitMask;
  uint8_t data = 0;
  switch (writeMode_) {
    case 0:
      data = fromSetReset ? setReset : RotateRight(cpuByte, rotateCount_);
      break;
    case 1:
      return latch;  // Write mode 1 copies the latches; Bit Mask and function do not apply.
    case 2:
      data = (cpuByte & (1U << planeIndex)) != 0 ? 0xFF : 0x00;
      break;
    default:
      // Write mode 3: the rotated CPU byte narrows the Bit Mask; Set/Reset gives the data.
      bitMask &= RotateRight(cpuByte, rotateCount_);
      data = setReset;
      break;
  }
  switch (logicalFunction_) {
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
  return static_cast<uint8_t>((data & bitMask) | (latch & ~bitMask));
}

void VgaAdapter::WriteByteGeneral(uint16_t offset, uint8_t value) {
  ++writes_;
  ++changes_;
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((writtenPlanes_ >> (8 * p) & 1u) != 0) planes_[p][offset] = PlaneByte(p, value);
  }
}

uint8_t VgaAdapter::PixelColour(int column, int screenLine) const {
  if (column < 0 || column >= 640 || screenLine < 0 || screenLine >= 480) return 0;
  const std::size_t offset = static_cast<std::size_t>(screenLine) * 80 + (column >> 3);
  const int shift = 7 - (column & 7);
  uint8_t colour = 0;
  for (int p = kPlaneCount - 1; p >= 0; --p) {
    colour = static_cast<uint8_t>((colour << 1) | ((planes_[p][offset] >> shift) & 1));
  }
  return colour;
}

}  // namespace kaldir
