#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "graphics/memory_driver.hpp"

namespace kaldir::testing {

// Traces of PutPixel calls that the tests of the generic primitives expect.

// PutPixel calls from (x, y) stepping x by one (16-bit, wrapping) up to and including x2.
inline std::vector<PixelCall> Row(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
  std::vector<PixelCall> calls;
  for (auto x = static_cast<uint16_t>(x1);; ++x) {
    calls.push_back({static_cast<int16_t>(x), y, colour});
    if (x == static_cast<uint16_t>(x2)) return calls;
  }
}

inline std::vector<PixelCall> Column(int16_t x, int16_t y1, int16_t y2, int16_t colour) {
  std::vector<PixelCall> calls;
  for (auto y = static_cast<uint16_t>(y1);; ++y) {
    calls.push_back({x, static_cast<int16_t>(y), colour});
    if (y == static_cast<uint16_t>(y2)) return calls;
  }
}

inline std::vector<PixelCall> Points(std::initializer_list<std::pair<int, int>> points, int16_t dx,
                                     int16_t dy, int16_t colour) {
  std::vector<PixelCall> calls;
  for (const auto& [x, y] : points) {
    calls.push_back({static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), colour});
  }
  return calls;
}

inline bool AcceptAll(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  MemoryGraph& screen = static_cast<MemoryGraph&>(graph);
  screen.Trace.push_back({x, y, colour});
  if (screen.Trace.size() > screen.PixelBudget) throw std::runtime_error("pixel budget exceeded");
  return true;
}

}  // namespace kaldir::testing
