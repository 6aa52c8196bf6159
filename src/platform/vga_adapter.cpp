#include "platform/vga_adapter.hpp"

namespace kaldir {

VgaAdapter::VgaAdapter() { ResetForMode12(); }

void VgaAdapter::OutWord(uint16_t port, uint16_t value) {
  if (recording_) portWrites_.push_back({port, value, true});
  // A 16-bit output puts the low byte on the port and the high byte on the next port up.
  PortOut(port, static_cast<uint8_t>(value & 0xFF));
  PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void VgaAdapter::OutByte(uint16_t port, uint8_t value) {
  if (recording_) portWrites_.push_back({port, value, false});
  PortOut(port, value);
}

// Ports other than the two register groups are not emulated; outputs to them are dropped.
void VgaAdapter::PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kSequencerIndexPort:
      sequencer_.Index = value;
      break;
    case kSequencerDataPort:
      WriteSequencer(sequencer_.Index, value);
      break;
    case kGraphicsIndexPort:
      graphics_.Index = value;
      break;
    case kGraphicsDataPort:
      WriteGraphicsController(graphics_.Index, value);
      break;
    default:
      break;
  }
}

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
  latches_.fill(0);
  sequencer_ = SequencerRegisters{};
  graphics_ = GraphicsControllerRegisters{};
  RecomputeDerived();
  LoadDefaultPalette();
}

}  // namespace kaldir
