#pragma once

#include <cstdint>

#include "graphics/graph_driver.hpp"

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
PixelLocation PixelAddress(const GraphState& state, uint16_t x, uint16_t y);

}  // namespace kaldir
