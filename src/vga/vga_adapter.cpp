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
  memory_.Words.fill(0);
  ++otherChanges_;
  ResetRegisters();
}

// The default values go in through the ports like any other register write, so the state
// derived from them is set by the same code.
void VgaAdapter::ResetRegisters() {
  units_.GraphicsController.ClearLatches();
  const SequencerRegisters sequencer{};
  const uint8_t sequencerValues[] = {sequencer.Reset, sequencer.ClockingMode, sequencer.MapMask,
                                     sequencer.CharacterMapSelect, sequencer.MemoryMode};
  for (uint8_t index = 0; index < std::size(sequencerValues); ++index) {
    units_.PortOut(kSequencerIndexPort, index);
    units_.PortOut(kSequencerDataPort, sequencerValues[index]);
  }
  units_.PortOut(kSequencerIndexPort, sequencer.Index);

  const GraphicsControllerRegisters graphics{};
  const uint8_t graphicsValues[] = {
      graphics.SetReset,      graphics.EnableSetReset, graphics.ColorCompare,
      graphics.DataRotate,    graphics.ReadMapSelect,  graphics.GraphicsMode,
      graphics.Miscellaneous, graphics.ColorDontCare,  graphics.BitMask};
  for (uint8_t index = 0; index < std::size(graphicsValues); ++index) {
    units_.PortOut(kGraphicsIndexPort, index);
    units_.PortOut(kGraphicsDataPort, graphicsValues[index]);
  }
  units_.PortOut(kGraphicsIndexPort, graphics.Index);
  LoadDefaultPalette();
}

void VgaAdapter::WriteWordRun(uint16_t offset, uint32_t wordCount, uint16_t value) {
  writeCount_ += 2 * uint64_t{wordCount};
  // The latches do not change during the run, so each of the two bytes always gives the same
  // result.
  const auto& graphics = units_.GraphicsController;
  const uint32_t results[2] = {graphics.WriteResult(static_cast<uint8_t>(value & 0xFF)),
                               graphics.WriteResult(static_cast<uint8_t>(value >> 8))};
  memory_.StoreByteRun(offset, 2 * std::size_t{wordCount}, results,
                       units_.Sequencer.WrittenPlanes());
}

void VgaAdapter::SetPlaneByte(int planeIndex, uint16_t offset, uint8_t value) {
  memory_.SetPlaneByte(planeIndex, offset, value);
  ++otherChanges_;
}

void VgaAdapter::CopyMemoryFrom(const VgaAdapter& source, std::size_t offsetCount) {
  offsetCount = std::min(offsetCount, kPlaneSize);
  std::copy_n(source.memory_.Words.begin(), offsetCount, memory_.Words.begin());
  ++otherChanges_;
}

}  // namespace kaldir
