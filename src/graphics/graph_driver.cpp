#include "graphics/graph_driver.hpp"

#include <algorithm>

#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir {

namespace {

// Interrupt 0x10, AH = 0x0F: get current video mode; the mode comes back in AL.
constexpr uint16_t kGetVideoModeRequest = 0x0F00;

}  // namespace

bool MoveTo(Graph& graph, int16_t x, int16_t y) {
  uint16_t column = 0;
  uint16_t line = 0;
  const bool inside = InViewport(graph.State, x, y, column, line);
  if (inside) graph.State.CurrentPosition = Point16{x, y};
  return inside;
}

void InstallDriver(Graph& graph, GraphDriver::PutPixelFn pixelWriter,
                   GraphDriver::GetPixelFn pixelReader, uint16_t width, uint16_t height,
                   uint16_t bytesPerLine) {
  InitDriverTable(graph, pixelWriter, pixelReader);
  GraphState& state = graph.State;

  // RowOffset has room for 768 lines; a taller screen is cut to that height so that no line
  // that passes the clip test can index past the table.
  height = static_cast<uint16_t>(std::min<std::size_t>(height, kMaxScreenLines));

  state.ScreenWidth = width;
  state.Viewport.Right = static_cast<int16_t>(static_cast<uint16_t>(width - 1u));
  state.BytesPerLine = bytesPerLine != 0 ? bytesPerLine : static_cast<uint16_t>(width >> 3);
  state.ScreenHeight = height;
  state.Viewport.Top = static_cast<int16_t>(static_cast<uint16_t>(height - 1u));

  for (uint16_t y = 0; y < height; ++y) {
    const auto linesFromTop = static_cast<uint16_t>(height - 1u - y);
    state.RowOffset[y] = static_cast<uint16_t>(linesFromTop * state.BytesPerLine);
  }
}

void InitDriverTable(Graph& graph, GraphDriver::PutPixelFn pixelWriter,
                     GraphDriver::GetPixelFn pixelReader) {
  GraphState& state = graph.State;
  GraphDriver& driver = state.Driver;
  driver.PutPixel = pixelWriter;
  driver.GetPixel = pixelReader;
  driver.HLine = GenericHLine;
  driver.VLine = GenericVLine;
  driver.Bar = GenericBar;
  driver.Line = GenericLine;
  driver.OutTextCell = GenericOutTextCell;
  driver.ClearViewport = GenericClearViewport;
  // SetPaletteEntry belongs to the driver alone.
  driver.ScanRight = GenericScanRight;
  driver.ScanLeft = GenericScanLeft;
  driver.FloodFill = GenericFloodFill;
  driver.Circle = GenericCircle;
  driver.Ellipse = GenericEllipse;

  state.Viewport.Left = 0;
  state.Viewport.Bottom = 0;
  state.CurrentPosition = Point16{0, 0};
  state.PlaneMask = 0xFF;
  state.VideoSegment = kVideoSegment;
  ResetColourMap(state);

  // Only the first installation records the mode to return to; a later one finds the screen
  // already in graphics mode.
  if (state.SavedVideoMode == 0) {
    BiosRegisters regs;
    regs.AX = kGetVideoModeRequest;
    graph.Bios.Int10(regs);
    state.SavedVideoMode = regs.AL();
  }
}

void ResetColourMap(GraphState& state) {
  for (std::size_t i = 0; i < state.ColourMap.size(); ++i) {
    state.ColourMap[i] = static_cast<uint8_t>(i);
  }
}

}  // namespace kaldir
