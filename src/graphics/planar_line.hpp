#pragma once

#include <cstdint>

#include "graphics/graph_driver.hpp"

namespace kaldir {

// The VGA driver's line: set/reset writes, whole bytes where a horizontal run covers them.
bool PlanarLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

}  // namespace kaldir
