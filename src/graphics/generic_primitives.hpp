#pragma once

#include <cstdint>

#include "graphics/graph_driver.hpp"

namespace kaldir {

// Drawing operations that work on any driver: they reach the screen only through the slots.
// Ends of ranges are ordered as unsigned 16-bit numbers, and coordinate arithmetic wraps.
bool GenericHLine(Graph& graph, int16_t x1, int16_t y, int16_t x2, int16_t colour);
bool GenericVLine(Graph& graph, int16_t x, int16_t y1, int16_t y2, int16_t colour);
void GenericBar(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
bool GenericLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void GenericClearViewport(Graph& graph, int16_t colour);
int16_t GenericScanRight(Graph& graph, int16_t x, int16_t y, int16_t colour);
int16_t GenericScanLeft(Graph& graph, int16_t x, int16_t y, int16_t colour);
void GenericFloodFill(Graph& graph, int16_t x, int16_t y, int16_t colour);
uint16_t GenericCircle(Graph& graph, int16_t xc, int16_t yc, int16_t radius, int16_t colour);
uint16_t GenericEllipse(Graph& graph, int16_t xc, int16_t yc, int16_t rx, int16_t ry,
                        int16_t colour);

// HLine and VLine as calls of the Line slot, for drivers with a fast line.
bool LineBasedHLine(Graph& graph, int16_t x1, int16_t y, int16_t x2, int16_t colour);
bool LineBasedVLine(Graph& graph, int16_t x, int16_t y1, int16_t y2, int16_t colour);

// The outline of the rectangle with corners (x1, y1) and (x2, y2), both inclusive, drawn with
// the HLine and VLine slots so that each pixel is written once.
void FrameRect(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

}  // namespace kaldir
