#include "vga/vga_adapter.hpp"

#include <algorithm>

namespace kaldir {

VgaAdapter::VgaAdapter() { ResetForMode12(); }

void VgaAdapter::Mark() {
  portWrites_.clear();
  reads_ = 0;
  writesAtMark_ = writeCount_;
}

void VgaAdapter::ResetForMode12() {
  memory_.fill(0);
  ++otherChanges_;
  ResetRegisters();
}

// The default values go in through the ports like any other register write, so the state
// derived from them is set by the same code.
void VgaAdapter::ResetRegisters() {
  regs_.latchWord_ = 0;
  const SequencerRegisters sequencer{};
  const uint8_t sequencerValues[] = {sequencer.Reset, sequencer.ClockingMode, sequencer.MapMask,
                                     sequencer.CharacterMapSelect, sequencer.MemoryMode};
  for (uint8_t index = 0; index < std::size(sequencerValues); ++index) {
    PortOut(kSequencerIndexPort, index);
    PortOut(kSequencerDataPort, sequencerValues[index]);
  }
  PortOut(kSequencerIndexPort, sequencer.Index);

  const GraphicsControllerRegisters graphics{};
  const uint8_t graphicsValues[] = {
      graphics.SetReset,      graphics.EnableSetReset, graphics.ColorCompare,
      graphics.DataRotate,    graphics.ReadMapSelect,  graphics.GraphicsMode,
      graphics.Miscellaneous, graphics.ColorDontCare,  graphics.BitMask};
  for (uint8_t index = 0; index < std::size(graphicsValues); ++index) {
    PortOut(kGraphicsIndexPort, index);
    PortOut(kGraphicsDataPort, graphicsValues[index]);
  }
  PortOut(kGraphicsIndexPort, graphics.Index);
  LoadDefaultPalette();
}

SequencerRegisters VgaAdapter::Sequencer() const {
  const auto& r = regs_.sequencer_;
  return {static_cast<uint8_t>(r.Index),
          static_cast<uint8_t>(r.Reset),
          static_cast<uint8_t>(r.ClockingMode),
          static_cast<uint8_t>(r.MapMask),
          static_cast<uint8_t>(r.CharacterMapSelect),
          static_cast<uint8_t>(r.MemoryMode)};
}

GraphicsControllerRegisters VgaAdapter::GraphicsController() const {
  const auto& r = regs_.graphics_;
  return {static_cast<uint8_t>(r.Index),          static_cast<uint8_t>(r.SetReset),
          static_cast<uint8_t>(r.EnableSetReset), static_cast<uint8_t>(r.ColorCompare),
          static_cast<uint8_t>(r.DataRotate),     static_cast<uint8_t>(r.ReadMapSelect),
          static_cast<uint8_t>(r.GraphicsMode),   static_cast<uint8_t>(r.Miscellaneous),
          static_cast<uint8_t>(r.ColorDontCare),  static_cast<uint8_t>(r.BitMask)};
}

std::vector<uint8_t> VgaAdapter::CopyPlane(int planeIndex) const {
  std::vector<uint8_t> plane(kPlaneSize);
  for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
    plane[offset] = static_cast<uint8_t>(memory_[offset] >> (8 * planeIndex));
  }
  return plane;
}

void VgaAdapter::SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value) {
  const uint32_t shift = 8u * static_cast<uint32_t>(planeIndex);
  memory_[offset] = (memory_[offset] & ~(0xFFu << shift)) | (uint32_t{value} << shift);
  ++otherChanges_;
}

void VgaAdapter::CopyMemoryFrom(const VgaAdapter& source, std::size_t offsetCount) {
  offsetCount = std::min(offsetCount, kPlaneSize);
  std::copy_n(source.memory_.begin(), offsetCount, memory_.begin());
  ++otherChanges_;
}

uint8_t VgaAdapter::PixelColour(int column, int screenLine) const {
  if (column < 0 || column >= 640 || screenLine < 0 || screenLine >= 480) return 0;
  const std::size_t offset = static_cast<std::size_t>(screenLine) * 80 + (column >> 3);
  const int shift = 7 - (column & 7);
  // Bit `shift` of every plane byte, gathered into the colour's four bits.
  const uint32_t bits = (memory_[offset] >> shift) & 0x01010101u;
  return static_cast<uint8_t>((bits | bits >> 7 | bits >> 14 | bits >> 21) & 0x0F);
}

}  // namespace kaldir
