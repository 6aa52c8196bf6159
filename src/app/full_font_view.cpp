#include "app/full_font_view.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "app/main_loop.hpp"
#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/graph_driver.hpp"
#include "graphics/vga_driver.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kSquare = 254;

// The VGA driver's clear leaves every pixel at 15 - (value AND 15): 16 gives a white page.
constexpr int16_t kWhitePage = 16;

void DrawPageText(Editor& editor, int16_t x, int16_t row, const Text& text, int16_t foreground) {
  OutTextXY(editor.G, x, RowToY(row), text, colour::kWhite, foreground);
}

// The ink of one glyph row, left to right: pixel x of the row is bit 31 - x of rowBits, and
// only the first `width` pixels are drawn. The loop visits the ink pixels alone, so blank rows
// and gaps cost next to nothing.
template <typename PutPixelFn>
KALDIR_ALWAYS_INLINE void PlotRow(PutPixelFn& putPixel, uint32_t rowBits, int width, int column,
                                  int row) {
  uint32_t ink = rowBits & ~(0xFFFFFFFFu >> width);
  const int16_t y = RowToY(static_cast<int16_t>(row));
  while (ink != 0) {
    const int x = std::countl_zero(ink);
    putPixel(static_cast<int16_t>(column + x), y, colour::kBlack);
    ink &= ~(0x80000000u >> x);
  }
}

}  // namespace

void ShowFullFont(Editor& editor) {
  const EditorState& state = editor.State;
  editor.G.ClearViewport(kWhitePage);
  OutTextScaled(editor.G, 176, RowToY(10), Text("Font: ") + state.FontName, colour::kWhite,
                colour::kBlack, 2, 2);

  DrawPageText(editor, 4, 60, "Header:", colour::kBlack);
  editor.G.HLine(4, RowToY(70), 480, colour::kBlack);
  WithPixelWriter(editor.G, [&](auto&& putPixel) KALDIR_INLINE_LAMBDA {
    for (int code = 0; code < 256; ++code) {
      const int column = 15 * (code % 32) + 4;
      const int row = 80 + 10 * (code / 32);
      const HeaderGlyph glyph = GetHeaderGlyph(state.Image(), static_cast<uint8_t>(code));
      for (int y = 0; y < kHeaderGlyphHeight; ++y) {
        // Row y is the big-endian word at bytes 2y and 2y + 1, pixel x its bit 15 - x.
        const uint32_t rowBits =
            uint32_t{glyph.Bytes[2 * y]} << 24 | uint32_t{glyph.Bytes[2 * y + 1]} << 16;
        PlotRow(putPixel, rowBits, kHeaderGlyphWidth, column, row + y);
      }
    }
  });

  DrawPageText(editor, 4, 180, "Text:", colour::kBlack);
  editor.G.HLine(4, RowToY(190), 639, colour::kBlack);
  WithPixelWriter(editor.G, [&](auto&& putPixel) KALDIR_INLINE_LAMBDA {
    for (int code = 0; code < 256; ++code) {
      const int column = 20 * (code % 32);
      const int row = 200 + 16 * (code / 32);
      const TextGlyph glyph = GetTextGlyph(state.Image(), static_cast<uint8_t>(code));
      for (int y = 0; y < kTextGlyphHeight; ++y) {
        // Row y is the three bytes from 3y on, most significant bit first.
        const uint8_t* bytes = &glyph.Bytes[3 * static_cast<std::size_t>(y)];
        const uint32_t rowBits =
            uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8;
        PlotRow(putPixel, rowBits, kTextGlyphWidth, column, row + y);
      }
    }
  });

  const Text square = Text::OfChar(kSquare);
  DrawPageText(editor, 244, 400, square + " Press any key " + square, colour::kLightGrey);

  // Any key ends the view; ReadKeyPair takes both codes of an extended key.
  editor.Dos.ReadKeyPair();
  DrawMainScreen(editor);
}

}  // namespace kaldir
