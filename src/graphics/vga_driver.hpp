#pragma once

#include <cstdint>

#include "graphics/graph_driver.hpp"
#include "graphics/vga_ports.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir {

struct PixelLocation {
  uint16_t Offset = 0;  // byte offset in display memory
  uint8_t Mask = 0;     // 0x80 >> (x AND 7)
};

// Enters VGA 640 x 480 x 16 (mode 0x12); false, changing nothing, when no VGA answers.
bool InitGraph(Graph& graph);
// Returns to the video mode saved at the first installation; every clip test fails afterwards.
void CloseGraph(Graph& graph);
bool DetectVGA(Graph& graph);
bool DetectEGA(Graph& graph);
// Installs the planar driver for a BIOS mode and switches to it; false without an EGA-class
// adapter.
bool SetPlanarMode(Graph& graph, uint16_t mode, uint16_t width, uint16_t height);
bool PlanarPutPixel(Graph& graph, int16_t x, int16_t y, int16_t colour);
uint8_t PlanarGetPixel(Graph& graph, int16_t x, int16_t y);
// Fills the screen with two passes of 16-bit writes; every pixel ends as 15 - (colour AND 15).
void PlanarClear(Graph& graph, int16_t colour);
void SetPaletteRegister(Graph& graph, int16_t index, int32_t value);
void SetDacRegister(Graph& graph, int16_t index, int32_t value);
// Byte offset RowOffset[y] + (x >> 3) and bit mask of a pixel; y is a line of the screen
// (below ScreenHeight), as the clip test and the line's own clipping guarantee.
inline PixelLocation PixelAddress(const GraphState& state, uint16_t x, uint16_t y) {
  PixelLocation location;
  location.Offset = static_cast<uint16_t>(state.RowOffset[y] + (x >> 3));
  location.Mask = static_cast<uint8_t>(0x80 >> (x & 7));
  return location;
}

// PlanarPutPixel's own code on the adapter's ports, for loops that know slot 0 holds it and
// call it for every pixel. A loop whose colours are never -1 says so with kNeverReads, which
// leaves the read through the slot out of its code.
template <bool kNeverReads = false, typename PortsT>
KALDIR_ALWAYS_INLINE bool PlanarPutPixelOn(PortsT& ports, Graph& graph, int16_t x, int16_t y,
                                           int16_t colour) {
  GraphState& state = graph.State;
  if (!kNeverReads && colour == -1) {
    // Read through the slot before any register is written; a point outside reads 0 and is
    // rejected below. The slot works on the adapter itself, which the stretch lends it.
    ports.Flush();
    colour = state.ColourMap[graph.GetPixel(x, y)];
    ports.Refresh();
  }
  uint16_t column = 0;
  uint16_t line = 0;
  if (!InViewport(state, x, y, column, line)) return false;
  state.CurrentPosition = Point16{x, y};

  const PixelLocation pixel = PixelAddress(state, column, line);
  // Graphics Controller index 8, Bit Mask: only the pixel's bit takes the written data.
  WriteGraphicsController(ports, graphics_index::kBitMask, pixel.Mask);
  ports.ReadByte(pixel.Offset);
  ports.WriteByte(pixel.Offset, 0x00);
  // Sequencer index 2, Map Mask: the colour's bits choose the planes that take the ones.
  WriteSequencer(ports, sequencer_index::kMapMask,
                 static_cast<uint8_t>(static_cast<uint16_t>(colour) & state.PlaneMask));
  ports.WriteByte(pixel.Offset, 0xFF);
  WriteSequencer(ports, sequencer_index::kMapMask, 0x0F);
  WriteGraphicsController(ports, graphics_index::kBitMask, 0xFF);
  return true;
}

// Calls body(putPixel), where putPixel(x, y, colour) does what slot 0 does. With the planar
// driver in slot 0 its pixel code runs inline, all of body's pixels on one stretch of the
// adapter's ports: the same port writes and memory accesses in the same order, without an
// indirect call and a test of recording for each pixel. Slot 0 and recording must not change
// inside body.
template <typename Body>
KALDIR_ALWAYS_INLINE void WithPixelWriter(Graph& graph, Body&& body) {
  if (graph.State.Driver.PutPixel == PlanarPutPixel) {
    graph.Adapter.WithPorts([&](auto& ports) KALDIR_INLINE_LAMBDA {
      body([&](int16_t x, int16_t y, int16_t colour)
               KALDIR_INLINE_LAMBDA { PlanarPutPixelOn(ports, graph, x, y, colour); });
    });
    return;
  }
  body([&graph](int16_t x, int16_t y, int16_t colour) { graph.PutPixel(x, y, colour); });
}

}  // namespace kaldir
