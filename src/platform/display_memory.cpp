#include "platform/vga_adapter.hpp"

namespace kaldir {

namespace {

uint8_t RotateRight(uint8_t value, uint8_t count) {
  if (count == 0) return value;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

}  // namespace

void VgaAdapter::RecomputeDerived() {
  for (int p = 0; p < kPlaneCount; ++p) {
    const uint8_t planeBit = static_cast<uint8_t>(1U << p);
    // Sequencer index 2, Map Mask: only planes whose bit is set take a memory write.
    planeWritten_[p] = (sequencer_.MapMask & planeBit) != 0;
    // Graphics Controller index 1, Enable Set/Reset: these planes take Set/Reset, not the CPU byte.
    planeFromSetReset_[p] = (graphics_.EnableSetReset & planeBit) != 0;
    // Graphics Controller index 0, Set/Reset: bit p becomes a whole byte of ones or zeros.
    setResetByte_[p] = (graphics_.SetReset & planeBit) != 0 ? 0xFF : 0x00;
  }
  writeMode_ = graphics_.GraphicsMode & 0x03;
  colourCompareRead_ = (graphics_.GraphicsMode & 0x08) != 0;
  rotateCount_ = graphics_.DataRotate & 0x07;
  logicalFunction_ = (graphics_.DataRotate >> 3) & 0x03;
}

uint8_t VgaAdapter::ReadByte(uint16_t offset) {
  ++reads_;
  for (int p = 0; p < kPlaneCount; ++p) latches_[p] = planes_[p][offset];
  if (!colourCompareRead_) {
    // Graphics Controller index 4, Read Map Select: the plane a read mode 0 read returns.
    return latches_[graphics_.ReadMapSelect & 0x03];
  }
  // Read mode 1: a bit is set where every plane enabled in Color Don't Care matches Color
  // Compare.
  uint8_t result = 0xFF;
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((graphics_.ColorDontCare & (1U << p)) == 0) continue;
    const uint8_t wanted = (graphics_.ColorCompare & (1U << p)) != 0 ? 0xFF : 0x00;
    result &= static_cast<uint8_t>(~(latches_[p] ^ wanted));
  }
  return result;
}

// The byte that plane p receives from a CPU write, after the write mode, the rotation, the
// logical function and the Bit Mask have been applied against that plane's latch.
uint8_t VgaAdapter::PlaneByte(int planeIndex, uint8_t cpuByte) const {
  const uint8_t latch = latches_[planeIndex];
  uint8_t bitMask = graphics_.BitMask;
  uint8_t data = 0;
  switch (writeMode_) {
    case 0:
      data = planeFromSetReset_[planeIndex] ? setResetByte_[planeIndex]
                                            : RotateRight(cpuByte, rotateCount_);
      break;
    case 1:
      return latch;  // Write mode 1 copies the latches; Bit Mask and function do not apply.
    case 2:
      data = (cpuByte & (1U << planeIndex)) != 0 ? 0xFF : 0x00;
      break;
    default:
      // Write mode 3: the rotated CPU byte narrows the Bit Mask; Set/Reset gives the data.
      bitMask &= RotateRight(cpuByte, rotateCount_);
      data = setResetByte_[planeIndex];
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

void VgaAdapter::WriteByte(uint16_t offset, uint8_t value) {
  ++writes_;
  ++changes_;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (planeWritten_[p]) planes_[p][offset] = PlaneByte(p, value);
  }
}

void VgaAdapter::WriteWord(uint16_t offset, uint16_t value) {
  WriteByte(offset, static_cast<uint8_t>(value & 0xFF));
  WriteByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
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
