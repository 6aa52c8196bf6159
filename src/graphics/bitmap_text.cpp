#include "graphics/bitmap_text.hpp"

#include "graphics/vga_driver.hpp"
#include "graphics/wrap16.hpp"

namespace kaldir {

namespace {

// Glyph addresses use the low byte of FontHeight, so a font has at most 255 rows.
uint8_t GlyphRows(const GraphState& state) { return static_cast<uint8_t>(state.FontHeight); }

const uint8_t* GlyphOf(const GraphState& state, uint8_t code) {
  return state.FontBase + static_cast<std::size_t>(code) * GlyphRows(state);
}

bool PixelSet(uint8_t rowBits, int pixel) { return ((rowBits >> (7 - pixel)) & 1) != 0; }

// The glyph loop, with each pixel drawn by `putPixel`.
template <typename PutPixelFn>
KALDIR_ALWAYS_INLINE void DrawGlyphs(const GraphState& state, int16_t x, int16_t y,
                                     const Text& text, int16_t background, int16_t foreground,
                                     PutPixelFn putPixel) {
  const uint8_t rows = GlyphRows(state);
  for (const uint8_t code : text) {
    const uint8_t* glyph = GlyphOf(state, code);
    for (uint8_t r = 0; r < rows; ++r) {
      const uint8_t rowBits = glyph[r];
      for (int p = 0; p < 8; ++p) {
        const int16_t colour = PixelSet(rowBits, p) ? foreground : background;
        if (colour != kNoDraw) putPixel(Add16(x, p), Sub16(y, r), colour);
      }
    }
    x = Add16(x, 8);
  }
}

}  // namespace

void SetDefaultFont(Graph& graph) {
  graph.State.FontBase = BuiltinFont.data();
  graph.State.FontHeight = 8;
}

void OutTextXY(Graph& graph, int16_t x, int16_t y, const Text& text, int16_t background,
               int16_t foreground) {
  const GraphState& state = graph.State;
  if (state.FontHeight == 0) return;
  // With the planar driver in slot 0 its pixel code runs right here: the same calls in the
  // same order as through the slot, without an indirect call for every pixel.
  if (state.Driver.PutPixel == PlanarPutPixel) {
    // Text in two fixed colours, the usual case, runs without the read that colour -1 needs.
    if (background != -1 && foreground != -1) {
      graph.Adapter.WithPorts([&](auto& ports) KALDIR_INLINE_LAMBDA {
        DrawGlyphs(state, x, y, text, background, foreground,
                   [&](int16_t px, int16_t py, int16_t colour) KALDIR_INLINE_LAMBDA {
                     PlanarPutPixelOn<true>(ports, graph, px, py, colour);
                   });
      });
      return;
    }
    graph.Adapter.WithPorts([&](auto& ports) KALDIR_INLINE_LAMBDA {
      DrawGlyphs(state, x, y, text, background, foreground,
                 [&](int16_t px, int16_t py, int16_t colour)
                     KALDIR_INLINE_LAMBDA { PlanarPutPixelOn(ports, graph, px, py, colour); });
    });
    return;
  }
  DrawGlyphs(state, x, y, text, background, foreground,
             [&graph](int16_t px, int16_t py, int16_t colour) { graph.PutPixel(px, py, colour); });
}

void OutTextScaled(Graph& graph, int16_t x, int16_t y, const Text& text, int16_t background,
                   int16_t foreground, int16_t w, int16_t h) {
  const GraphState& state = graph.State;
  if (state.FontBase == nullptr) return;
  if (w == 1 && h == 1) {
    OutTextXY(graph, x, y, text, background, foreground);
    return;
  }
  uint16_t column = 0;
  uint16_t line = 0;
  if (!InViewport(state, x, y, column, line)) return;

  const uint8_t rows = GlyphRows(state);
  const auto width = static_cast<uint16_t>(w);
  const auto height = static_cast<uint16_t>(h);
  for (const uint8_t code : text) {
    const uint8_t* glyph = GlyphOf(state, code);
    int16_t rowY = y;
    // Once a row no longer fits above the bottom line, rowY stops moving and every further
    // row of the glyph is skipped too.
    for (uint8_t r = 0; r < rows && static_cast<uint16_t>(rowY) >= height; ++r) {
      int16_t cellX = x;
      for (int p = 0; p < 8; ++p) {
        const auto cellEnd = static_cast<uint16_t>(static_cast<uint16_t>(cellX) + width);
        if (cellEnd > state.ScreenWidth) continue;
        const int16_t colour = PixelSet(glyph[r], p) ? foreground : background;
        graph.Bar(cellX, rowY, Sub16(Add16(cellX, w), 1), Add16(Sub16(rowY, h), 1), colour);
        cellX = Add16(cellX, w);
      }
      rowY = Sub16(rowY, h);
    }
    x = Add16(x, 8 * w);
  }
}

void GenericOutTextCell(Graph& graph, int16_t column, int16_t row, const Text& text,
                        int16_t background, int16_t foreground) {
  const GraphState& state = graph.State;
  const int16_t x = static_cast<int16_t>(static_cast<uint16_t>(Sub16(column, 1) * 8u));
  const auto rowTop = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(Sub16(row, 1)) * uint32_t{state.FontHeight} +
                            static_cast<uint16_t>(state.Viewport.Bottom)));
  OutTextXY(graph, x, Sub16(state.Viewport.Top, rowTop), text, background, foreground);
}

}  // namespace kaldir
