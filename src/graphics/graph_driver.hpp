#pragma once

#include <array>
#include <cstdint>

#include "util/text.hpp"

namespace kaldir {

class BlockAllocator;
class VgaAdapter;
class VideoBios;

class Graph;

// The slot table of drawing operations. `InitDriverTable` fills it with the generic
// operations, and a display driver then replaces the slots it implements itself. Coordinates
// are library coordinates: x to the right, y upward from the bottom line; every argument is a
// signed 16-bit value unless its type says otherwise.
struct GraphDriver {
  using PutPixelFn = bool (*)(Graph&, int16_t x, int16_t y, int16_t colour);
  using GetPixelFn = uint8_t (*)(Graph&, int16_t x, int16_t y);
  using HLineFn = bool (*)(Graph&, int16_t x1, int16_t y, int16_t x2, int16_t colour);
  using VLineFn = bool (*)(Graph&, int16_t x, int16_t y1, int16_t y2, int16_t colour);
  using BarFn = void (*)(Graph&, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
  using LineFn = bool (*)(Graph&, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
  using OutTextCellFn = void (*)(Graph&, int16_t column, int16_t row, const Text& text,
                                 int16_t background, int16_t foreground);
  using ClearViewportFn = void (*)(Graph&, int16_t colour);
  using SetPaletteEntryFn = void (*)(Graph&, int16_t index, int32_t value);
  using ScanFn = int16_t (*)(Graph&, int16_t x, int16_t y, int16_t colour);
  using FloodFillFn = void (*)(Graph&, int16_t x, int16_t y, int16_t colour);
  using CircleFn = uint16_t (*)(Graph&, int16_t xc, int16_t yc, int16_t radius, int16_t colour);
  using EllipseFn = uint16_t (*)(Graph&, int16_t xc, int16_t yc, int16_t rx, int16_t ry,
                                 int16_t colour);

  PutPixelFn PutPixel = nullptr;                // slot 0
  GetPixelFn GetPixel = nullptr;                // slot 1
  HLineFn HLine = nullptr;                      // slot 2
  VLineFn VLine = nullptr;                      // slot 3
  BarFn Bar = nullptr;                          // slot 4
  LineFn Line = nullptr;                        // slot 5
  OutTextCellFn OutTextCell = nullptr;          // slot 6
  ClearViewportFn ClearViewport = nullptr;      // slot 7
  SetPaletteEntryFn SetPaletteEntry = nullptr;  // slot 8
  ScanFn ScanRight = nullptr;                   // slot 9
  ScanFn ScanLeft = nullptr;                    // slot 10
  FloodFillFn FloodFill = nullptr;              // slot 11
  CircleFn Circle = nullptr;                    // slot 12
  EllipseFn Ellipse = nullptr;                  // slot 13
};

struct Point16 {
  int16_t X = 0;
  int16_t Y = 0;
  friend bool operator==(const Point16&, const Point16&) = default;
};

// The drawing window; all four bounds inclusive. It always covers the whole screen.
struct ViewportBounds {
  int16_t Left = 0;
  int16_t Bottom = 0;
  int16_t Right = 0;
  int16_t Top = 0;
};

inline constexpr std::size_t kMaxSpansPerLine = 20;

// The spans of one screen line recorded by a flood fill: 82 bytes, a count and 20 spans.
struct SpanList {
  uint16_t Count = 0;
  struct Span {
    uint16_t Start = 0;
    uint16_t End = 0;
  };
  std::array<Span, kMaxSpansPerLine> Spans{};
};
static_assert(sizeof(SpanList) == 82);

inline constexpr std::size_t kMaxScreenLines = 768;

// The library's state variables.
struct GraphState {
  Point16 CurrentPosition{};
  const uint8_t* FontBase = nullptr;
  uint16_t FontHeight = 0;
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  std::array<uint8_t, 256> ColourMap = IdentityColourMap();
  uint8_t SavedVideoMode = 0;
  uint16_t CircleCount = 0;
  GraphDriver Driver{};
  ViewportBounds Viewport{};
  std::array<uint16_t, kMaxScreenLines> RowOffset{};
  uint16_t BytesPerLine = 0;
  uint16_t VideoSegment = 0;
  uint8_t PlaneMask = 0;
  uint8_t PlaneCount = 0;
  // Lines -1 to 768; line L is at index L + 1.
  std::array<SpanList*, kMaxScreenLines + 2> SpanTable{};

  static constexpr std::array<uint8_t, 256> IdentityColourMap() {
    std::array<uint8_t, 256> map{};
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i);
    return map;
  }
};

// The graphics library: its state and the hardware and memory it works with. The library
// reaches the adapter only through port writes, display-memory accesses and video BIOS
// requests, as a driver on the real machine does.
class Graph {
 public:
  Graph(VgaAdapter& adapter, VideoBios& bios, BlockAllocator& blocks)
      : Adapter(adapter), Bios(bios), Blocks(blocks) {}

  GraphState State;
  VgaAdapter& Adapter;
  VideoBios& Bios;
  BlockAllocator& Blocks;

  // Calls through the slot table.
  bool PutPixel(int16_t x, int16_t y, int16_t colour) {
    return State.Driver.PutPixel(*this, x, y, colour);
  }
  uint8_t GetPixel(int16_t x, int16_t y) { return State.Driver.GetPixel(*this, x, y); }
  bool HLine(int16_t x1, int16_t y, int16_t x2, int16_t colour) {
    return State.Driver.HLine(*this, x1, y, x2, colour);
  }
  bool VLine(int16_t x, int16_t y1, int16_t y2, int16_t colour) {
    return State.Driver.VLine(*this, x, y1, y2, colour);
  }
  void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    State.Driver.Bar(*this, x1, y1, x2, y2, colour);
  }
  bool Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    return State.Driver.Line(*this, x1, y1, x2, y2, colour);
  }
  void OutTextCell(int16_t column, int16_t row, const Text& text, int16_t background,
                   int16_t foreground) {
    State.Driver.OutTextCell(*this, column, row, text, background, foreground);
  }
  void ClearViewport(int16_t colour) { State.Driver.ClearViewport(*this, colour); }
  int16_t ScanRight(int16_t x, int16_t y, int16_t colour) {
    return State.Driver.ScanRight(*this, x, y, colour);
  }
  int16_t ScanLeft(int16_t x, int16_t y, int16_t colour) {
    return State.Driver.ScanLeft(*this, x, y, colour);
  }
  void FloodFill(int16_t x, int16_t y, int16_t colour) {
    State.Driver.FloodFill(*this, x, y, colour);
  }
  uint16_t Circle(int16_t xc, int16_t yc, int16_t radius, int16_t colour) {
    return State.Driver.Circle(*this, xc, yc, radius, colour);
  }
  uint16_t Ellipse(int16_t xc, int16_t yc, int16_t rx, int16_t ry, int16_t colour) {
    return State.Driver.Ellipse(*this, xc, yc, rx, ry, colour);
  }
};

// The clip test: column = x + Left and line = y + Bottom (16-bit, wrapping); inside when
// column < ScreenWidth and line < ScreenHeight as unsigned numbers.
inline bool InViewport(const GraphState& state, int16_t x, int16_t y, uint16_t& column,
                       uint16_t& line) {
  column =
      static_cast<uint16_t>(static_cast<uint16_t>(x) + static_cast<uint16_t>(state.Viewport.Left));
  line = static_cast<uint16_t>(static_cast<uint16_t>(y) +
                               static_cast<uint16_t>(state.Viewport.Bottom));
  return column < state.ScreenWidth && line < state.ScreenHeight;
}
// Records (x, y) in CurrentPosition when it is inside; returns the clip result.
bool MoveTo(Graph& graph, int16_t x, int16_t y);
// Installs a driver's pixel operations and geometry (bytesPerLine 0 = width / 8).
void InstallDriver(Graph& graph, GraphDriver::PutPixelFn pixelWriter,
                   GraphDriver::GetPixelFn pixelReader, uint16_t width, uint16_t height,
                   uint16_t bytesPerLine);
// Fills the slot table with the generic operations (slot 8 untouched) and resets the common
// state; saves the current video mode while SavedVideoMode is still 0.
void InitDriverTable(Graph& graph, GraphDriver::PutPixelFn pixelWriter,
                     GraphDriver::GetPixelFn pixelReader);
// ColourMap[i] = i.
void ResetColourMap(GraphState& state);

}  // namespace kaldir
