#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "vga/vga_adapter.hpp"

namespace kaldir {

// The registers of an interrupt 0x10 request.
struct BiosRegisters {
  uint16_t AX = 0;
  uint16_t BX = 0;
  uint16_t CX = 0;
  uint16_t DX = 0;

  uint8_t AH() const { return static_cast<uint8_t>(AX >> 8); }
  uint8_t AL() const { return static_cast<uint8_t>(AX & 0xFF); }
  uint8_t BH() const { return static_cast<uint8_t>(BX >> 8); }
  uint8_t BL() const { return static_cast<uint8_t>(BX & 0xFF); }
  uint8_t CH() const { return static_cast<uint8_t>(CX >> 8); }
  uint8_t CL() const { return static_cast<uint8_t>(CX & 0xFF); }
  uint8_t DH() const { return static_cast<uint8_t>(DX >> 8); }
  uint8_t DL() const { return static_cast<uint8_t>(DX & 0xFF); }

  friend bool operator==(const BiosRegisters&, const BiosRegisters&) = default;
};

// What kind of adapter the video BIOS answers as.
enum class AdapterClass {
  Vga,      // answers every request
  EgaOnly,  // an EGA-class adapter without VGA: read display combination (AX = 0x1A00) is
            // not answered
  None,     // no EGA-class adapter: return EGA information leaves BX at 0xFF10
};

inline constexpr uint8_t kTextMode = 0x03;
inline constexpr uint8_t kPlanarMode = 0x12;

// The video BIOS stand-in, answering interrupt 0x10: set video mode (AH 0x00), get current
// video mode (AH 0x0F), return EGA information (AH 0x12, BL 0x10), read display combination
// (AX 0x1A00), set one palette register (AX 0x1000) and set one colour register (AX 0x1010).
// It starts in text mode 3. Mode 0x12 and the text modes 0 to 7 can be set; each mode set
// resets the adapter (planes cleared unless bit 7 of AL is set, registers in their default
// state, default palette); other mode numbers are ignored. An EGA-class adapter without VGA
// answers neither read display combination nor set one colour register; with no EGA-class
// adapter only the mode requests are answered.
class VideoBios {
 public:
  explicit VideoBios(VgaAdapter& adapter, AdapterClass adapterClass = AdapterClass::Vga);

  void Int10(BiosRegisters& regs);

  uint8_t CurrentMode() const { return mode_; }
  bool InGraphicsMode() const { return mode_ == kPlanarMode; }
  void SetAdapterClass(AdapterClass adapterClass) { adapterClass_ = adapterClass; }

  // Told of every mode change, with the new mode (front-ends show or hide the picture).
  void SetModeListener(std::function<void(uint8_t mode)> listener) {
    modeListener_ = std::move(listener);
  }
  // Told just before a mode set resets the adapter, with the mode in force and the one being
  // set, while display memory still holds the picture being left (the headless runner keeps
  // the last graphics picture then).
  void SetModeLeaveListener(std::function<void(uint8_t oldMode, uint8_t newMode)> listener) {
    modeLeaveListener_ = std::move(listener);
  }

  // Every request as it came in (registers on entry), kept only while the log is on (off at
  // first), so a long run does not grow; for tests. Turning the log off empties it.
  void SetRequestLog(bool on) {
    logging_ = on;
    if (!on) std::vector<BiosRegisters>().swap(requests_);
  }
  const std::vector<BiosRegisters>& Requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }

 private:
  VgaAdapter& adapter_;
  AdapterClass adapterClass_;
  uint8_t mode_ = kTextMode;
  std::function<void(uint8_t)> modeListener_;
  std::function<void(uint8_t, uint8_t)> modeLeaveListener_;
  bool logging_ = false;
  std::vector<BiosRegisters> requests_;
};

}  // namespace kaldir
