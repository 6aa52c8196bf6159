#pragma once

#include <cstdint>

#include "graphics/graph_driver.hpp"

namespace kaldir {

// The VGA driver's line: set/reset writes, whole bytes where a horizontal run covers them.
bool PlanarLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// PlanarLine(x1, y, x2, y, colour) for every y from fromY to toY (fromY <= toY), as a bar on
// the Line slot draws it, with one test of whether port writes are recorded for all of them.
void PlanarLineRows(Graph& graph, int16_t x1, int16_t x2, uint16_t fromY, uint16_t toY,
                    int16_t colour);

}  // namespace kaldir
