#include "graphics/vga_driver.hpp"

#include "graphics/generic_primitives.hpp"
#include "graphics/planar_line.hpp"
#include "graphics/vga_ports.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir {

namespace {

constexpr uint16_t kVgaWidth = 640;
constexpr uint16_t kVgaHeight = 480;

// Interrupt 0x10 requests, as the AX value on entry.
constexpr uint16_t kSetVideoModeRequest = 0x0000;        // AH 0x00, AL = mode
constexpr uint16_t kEgaInformationRequest = 0x1200;      // AH 0x12 with BL 0x10
constexpr uint16_t kEgaInformationSelector = 0xFF10;     // BL 0x10, BH 0xFF
constexpr uint16_t kDisplayCombinationRequest = 0x1A00;  // AX 0x1A00; AL 0x1A when supported
constexpr uint8_t kDisplayCombinationSupported = 0x1A;
constexpr uint16_t kSetPaletteRegisterRequest = 0x1000;
constexpr uint16_t kSetColourRegisterRequest = 0x1010;

// An EGA-class BIOS answers with BH 0 or 1 (colour or mono) and BL 0 to 3 (memory size).
constexpr uint16_t kEgaInformationInvalidBits = 0xFEFC;

constexpr uint8_t kAllPlanes = 0x0F;

}  // namespace

bool DetectEGA(Graph& graph) {
  BiosRegisters regs;
  regs.AX = kEgaInformationRequest;
  regs.BX = kEgaInformationSelector;
  graph.Bios.Int10(regs);
  // A BIOS without the request leaves BX at 0xFF10, which fails the test.
  return (regs.BX & kEgaInformationInvalidBits) == 0;
}

bool DetectVGA(Graph& graph) {
  if (!DetectEGA(graph)) return false;
  BiosRegisters regs;
  regs.AX = kDisplayCombinationRequest;
  graph.Bios.Int10(regs);
  return regs.AL() == kDisplayCombinationSupported;
}

bool SetPlanarMode(Graph& graph, uint16_t mode, uint16_t width, uint16_t height) {
  if (!DetectEGA(graph)) return false;
  InstallDriver(graph, PlanarPutPixel, PlanarGetPixel, width, height, 0);

  GraphDriver& driver = graph.State.Driver;
  driver.Line = PlanarLine;
  driver.HLine = LineBasedHLine;
  driver.VLine = LineBasedVLine;
  driver.ClearViewport = PlanarClear;
  driver.SetPaletteEntry = SetPaletteRegister;
  graph.State.PlaneCount = 4;

  // Bit 7 of AL clear: the BIOS clears display memory while it sets the mode.
  BiosRegisters regs;
  regs.AX = static_cast<uint16_t>(kSetVideoModeRequest | (mode & 0xFF));
  graph.Bios.Int10(regs);
  return true;
}

bool InitGraph(Graph& graph) {
  if (!DetectVGA(graph)) return false;
  SetPlanarMode(graph, kPlanarMode, kVgaWidth, kVgaHeight);
  graph.State.Driver.SetPaletteEntry = SetDacRegister;
  return true;
}

void CloseGraph(Graph& graph) {
  GraphState& state = graph.State;
  if (state.SavedVideoMode != 0) {
    BiosRegisters regs;
    regs.AX = static_cast<uint16_t>(kSetVideoModeRequest | state.SavedVideoMode);
    graph.Bios.Int10(regs);
  }
  state.ScreenWidth = 0;
  state.ScreenHeight = 0;
}

bool PlanarPutPixel(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  return graph.Adapter.WithPortsUnheld([&](auto& ports) KALDIR_INLINE_LAMBDA {
    return PlanarPutPixelOn(ports, graph, x, y, colour);
  });
}

uint8_t PlanarGetPixel(Graph& graph, int16_t x, int16_t y) {
  const GraphState& state = graph.State;
  uint16_t column = 0;
  uint16_t line = 0;
  if (!InViewport(state, x, y, column, line)) return 0;

  const PixelLocation pixel = PixelAddress(state, column, line);
  VgaAdapter& adapter = graph.Adapter;
  uint8_t colour = 0;
  for (int plane = state.PlaneCount - 1; plane >= 0; --plane) {
    // Graphics Controller index 4, Read Map Select: the plane a memory read returns.
    WriteGraphicsController(adapter, graphics_index::kReadMapSelect, static_cast<uint8_t>(plane));
    const uint8_t planeByte = adapter.ReadByte(pixel.Offset);
    colour = static_cast<uint8_t>(colour << 1 | ((planeByte & pixel.Mask) != 0 ? 1 : 0));
  }
  return colour;
}

void PlanarClear(Graph& graph, int16_t colour) {
  if (colour == -1) {
    GenericClearViewport(graph, colour);
    return;
  }
  const GraphState& state = graph.State;
  VgaAdapter& adapter = graph.Adapter;
  const auto planes = static_cast<uint8_t>(colour & 0x0F);
  // Counted in 32 bits so that no screen size can overflow the count; offsets wrap inside the
  // 64 KiB window.
  const uint32_t wordCount =
      (static_cast<uint32_t>(state.ScreenWidth >> 3) * state.ScreenHeight) >> 1;

  // The zeros go to the colour's own planes and the ones to the others, so the screen takes
  // the complement of the colour's low four bits. Each pass is one string store of words.
  WriteSequencer(adapter, sequencer_index::kMapMask, planes);
  adapter.WriteWordRun(0, wordCount, 0x0000);
  WriteSequencer(adapter, sequencer_index::kMapMask, static_cast<uint8_t>(planes ^ kAllPlanes));
  adapter.WriteWordRun(0, wordCount, 0xFFFF);
  WriteSequencer(adapter, sequencer_index::kMapMask, kAllPlanes);
}

void SetPaletteRegister(Graph& graph, int16_t index, int32_t value) {
  BiosRegisters regs;
  regs.AX = kSetPaletteRegisterRequest;
  const auto registerIndex = static_cast<uint8_t>(index & 0xFF);
  const auto dacIndex = static_cast<uint8_t>(value & 0x3F);
  regs.BX = static_cast<uint16_t>(dacIndex << 8 | registerIndex);
  graph.Bios.Int10(regs);
}

void SetDacRegister(Graph& graph, int16_t index, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  const auto red = static_cast<uint8_t>((bits >> 12) & 0x3F);
  const auto green = static_cast<uint8_t>((bits >> 6) & 0x3F);
  const auto blue = static_cast<uint8_t>(bits & 0x3F);
  BiosRegisters regs;
  regs.AX = kSetColourRegisterRequest;
  regs.BX = static_cast<uint16_t>(index & 0xFF);
  regs.CX = static_cast<uint16_t>(green << 8 | blue);
  regs.DX = static_cast<uint16_t>(red << 8);
  graph.Bios.Int10(regs);
}

}  // namespace kaldir
