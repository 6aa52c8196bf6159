#include "graphics/planar_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics/generic_primitives.hpp"
#include "graphics/vga_driver.hpp"
#include "graphics/vga_ports.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir {

namespace {

// Every function below works on the adapter's ports (VgaAdapter::Ports), so that a whole line
// runs with one test of whether port writes are recorded.

// Graphics Controller index 8, Bit Mask: bits set here take Set/Reset, the rest keep the latch.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void SetBitMask(PortsT& ports, uint8_t mask) {
  WriteGraphicsController(ports, graphics_index::kBitMask, mask);
}

// The read loads the latches; with Enable Set/Reset on every plane the written byte itself
// does not matter.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void RewriteByte(PortsT& ports, uint16_t offset) {
  ports.WriteByte(offset, ports.ReadByte(offset));
}

template <typename PortsT>
KALDIR_ALWAYS_INLINE void MaskedWrite(PortsT& ports, uint8_t mask, uint16_t offset) {
  SetBitMask(ports, mask);
  RewriteByte(ports, offset);
}

// Points are handled as a column x and a screen line r (0 at the top), in 32 bits so that no
// end point, however far off the screen, can overflow the arithmetic below. Only pixels on the
// screen are written: off-screen parts of a line are clipped away, so no write can land on a
// wrong line or outside the screen's memory.
bool OnScreen(const GraphState& state, int32_t x, int32_t r) {
  return x >= 0 && x < state.ScreenWidth && r >= 0 && r < state.ScreenHeight;
}

template <typename PortsT>
KALDIR_ALWAYS_INLINE void VerticalRun(PortsT& ports, Graph& graph, int32_t x, int32_t r1,
                                      int32_t r2) {
  const GraphState& state = graph.State;
  if (x < 0 || x >= state.ScreenWidth) return;
  const int32_t top = std::max<int32_t>(std::min(r1, r2), 0);
  const int32_t bottom = std::min<int32_t>(std::max(r1, r2), state.ScreenHeight - 1);
  if (top > bottom) return;

  const PixelLocation start = PixelAddress(state, static_cast<uint16_t>(x),
                                           static_cast<uint16_t>(state.Viewport.Top - top));
  SetBitMask(ports, start.Mask);
  uint16_t offset = start.Offset;
  for (int32_t r = top; r <= bottom; ++r) {
    RewriteByte(ports, offset);
    offset = static_cast<uint16_t>(offset + state.BytesPerLine);
  }
}

// x1 <= x2.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void HorizontalRun(PortsT& ports, Graph& graph, int32_t x1, int32_t x2,
                                        int32_t r) {
  const GraphState& state = graph.State;
  if (r < 0 || r >= state.ScreenHeight) return;
  x1 = std::max<int32_t>(x1, 0);
  x2 = std::min<int32_t>(x2, state.ScreenWidth - 1);
  if (x1 > x2) return;

  const auto left = static_cast<uint8_t>(0xFF >> (x1 & 7));
  const auto right = static_cast<uint8_t>((0xFF << (7 - (x2 & 7))) & 0xFF);
  const int32_t byteDistance = (x2 >> 3) - (x1 >> 3);
  uint16_t offset =
      PixelAddress(state, static_cast<uint16_t>(x1), static_cast<uint16_t>(state.Viewport.Top - r))
          .Offset;

  if (left == 0xFF) {
    SetBitMask(ports, 0xFF);
    for (int32_t i = 0; i < byteDistance; ++i) {
      RewriteByte(ports, offset);
      offset = static_cast<uint16_t>(offset + 1);
    }
    MaskedWrite(ports, right, offset);
  } else if (byteDistance == 0) {
    MaskedWrite(ports, static_cast<uint8_t>(left & right), offset);
  } else {
    MaskedWrite(ports, left, offset);
    SetBitMask(ports, 0xFF);
    for (int32_t i = 1; i < byteDistance; ++i) {
      offset = static_cast<uint16_t>(offset + 1);
      RewriteByte(ports, offset);
    }
    MaskedWrite(ports, right, static_cast<uint16_t>(offset + 1));
  }
}

// Bresenham's line, x1 < x2 and r1 != r2.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void GeneralLine(PortsT& ports, Graph& graph, int32_t x1, int32_t r1,
                                      int32_t x2, int32_t r2) {
  const GraphState& state = graph.State;
  const int32_t dx = x2 - x1;
  const int32_t dy = std::abs(r2 - r1);
  const int32_t lineDirection = r2 > r1 ? 1 : -1;
  const auto lineStep = static_cast<uint16_t>(r2 > r1 ? state.BytesPerLine : -state.BytesPerLine);
  const bool yMajor = dy > dx;
  const int32_t major = yMajor ? dy : dx;
  const int32_t minor = yMajor ? dx : dy;
  int32_t e = 2 * minor - major;

  uint16_t offset = 0;
  uint8_t bit = 0;
  if (OnScreen(state, x1, r1)) {
    const PixelLocation start = PixelAddress(state, static_cast<uint16_t>(x1),
                                             static_cast<uint16_t>(state.Viewport.Top - r1));
    offset = start.Offset;
    bit = start.Mask;
  } else {
    // Off the screen the offset is only carried along (wrapping at 64 KiB) until the line
    // reaches the screen, where it is then exact.
    offset = static_cast<uint16_t>(r1 * state.BytesPerLine + (x1 >> 3));
    bit = static_cast<uint8_t>(0x80 >> (x1 & 7));
  }

  int32_t x = x1;
  int32_t r = r1;
  auto stepRight = [&] {
    ++x;
    bit = static_cast<uint8_t>(bit >> 1);
    if (bit == 0) {
      bit = 0x80;
      offset = static_cast<uint16_t>(offset + 1);
    }
  };
  auto stepLine = [&] {
    r += lineDirection;
    offset = static_cast<uint16_t>(offset + lineStep);
  };

  if (yMajor) {
    for (int32_t i = 0;; ++i) {
      if (OnScreen(state, x, r)) MaskedWrite(ports, bit, offset);
      if (i == major) break;
      if (e >= 0) {
        stepRight();
        e += 2 * (minor - major);
      } else {
        e += 2 * minor;
      }
      stepLine();
    }
    return;
  }

  // Pixels that share a byte and a screen line are gathered into one masked write.
  uint8_t gathered = 0;
  for (int32_t i = 0;; ++i) {
    if (OnScreen(state, x, r)) gathered = static_cast<uint8_t>(gathered | bit);
    const bool last = i == major;
    const bool lineChanges = !last && e >= 0;
    if (gathered != 0 && (bit == 0x01 || lineChanges || last)) {
      MaskedWrite(ports, gathered, offset);
      gathered = 0;
    }
    if (last) break;
    if (e >= 0) {
      stepLine();
      e += 2 * (minor - major);
    } else {
      e += 2 * minor;
    }
    stepRight();
  }
}

// PlanarLine's code on a stretch of the adapter's ports; colour is not -1.
template <typename PortsT>
KALDIR_ALWAYS_INLINE void PlanarLineOn(PortsT& ports, Graph& graph, int16_t x1, int16_t y1,
                                       int16_t x2, int16_t y2, int16_t colour) {
  const GraphState& state = graph.State;
  int32_t startX = x1;
  int32_t endX = x2;
  int32_t startLine = state.Viewport.Top - y1;
  int32_t endLine = state.Viewport.Top - y2;

  // Graphics Controller index 0, Set/Reset: the colour every enabled plane takes.
  WriteGraphicsController(ports, graphics_index::kSetReset, static_cast<uint8_t>(colour & 0xFF));
  // Graphics Controller index 1, Enable Set/Reset: all four planes take Set/Reset.
  WriteGraphicsController(ports, graphics_index::kEnableSetReset, 0x0F);
  // Graphics Controller index 3, Data Rotate / Function Select: no rotation, replace.
  WriteGraphicsController(ports, graphics_index::kDataRotate, 0x00);

  if (startX == endX) {
    VerticalRun(ports, graph, startX, startLine, endLine);
  } else {
    if (endX < startX) {
      std::swap(startX, endX);
      std::swap(startLine, endLine);
    }
    if (startLine == endLine) {
      HorizontalRun(ports, graph, startX, endX, startLine);
    } else {
      GeneralLine(ports, graph, startX, startLine, endX, endLine);
    }
  }

  WriteGraphicsController(ports, graphics_index::kSetReset, 0x00);
  WriteGraphicsController(ports, graphics_index::kEnableSetReset, 0x00);
  WriteGraphicsController(ports, graphics_index::kDataRotate, 0x00);
  SetBitMask(ports, 0xFF);
}

}  // namespace

bool PlanarLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (colour == -1) return GenericLine(graph, x1, y1, x2, y2, colour);
  graph.Adapter.WithPortsUnheld([&](auto& ports) KALDIR_INLINE_LAMBDA {
    PlanarLineOn(ports, graph, x1, y1, x2, y2, colour);
  });
  return true;
}

void PlanarLineRows(Graph& graph, int16_t x1, int16_t x2, uint16_t fromY, uint16_t toY,
                    int16_t colour) {
  if (colour == -1) {
    for (uint16_t y = fromY;; ++y) {
      if (!GenericLine(graph, x1, static_cast<int16_t>(y), x2, static_cast<int16_t>(y), colour)) {
        return;
      }
      if (y == toY) return;
    }
  }
  graph.Adapter.WithPortsUnheld([&](auto& ports) KALDIR_INLINE_LAMBDA {
    for (uint16_t y = fromY;; ++y) {
      PlanarLineOn(ports, graph, x1, static_cast<int16_t>(y), x2, static_cast<int16_t>(y), colour);
      if (y == toY) return;
    }
  });
}

}  // namespace kaldir
