#include "vga/vga_adapter.hpp"

namespace kaldir {

VgaAdapter::VgaAdapter() { ResetForMode12(); }

void VgaAdapter::Mark() {
  portWrites_.clear();
  reads_ = 0;
  writes_ = 0;
}

void VgaAdapter::ResetForMode12() {
  for (auto& plane : planes_) plane.fill(0);
  ++changes_;
  ResetRegisters();
}

void VgaAdapter::ResetRegisters() {
  latchWord_ = 0;
  sequencer_ = SequencerRegisters{};
  graphics_ = GraphicsControllerRegisters{};
  RecomputeDerived();
  LoadDefaultPalette();
}

}  // namespace kaldir
