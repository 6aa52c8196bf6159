#include "app/full_font_view.hpp"

#include "app/main_loop.hpp"
#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/graph_driver.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kSquare = 254;

// The VGA driver's clear leaves every pixel at 15 - (value AND 15): 16 gives a white page.
constexpr int16_t kWhitePage = 16;

void DrawPageText(Editor& editor, int16_t x, int16_t row, const Text& text, int16_t foreground) {
  OutTextXY(editor.G, x, RowToY(row), text, colour::kWhite, foreground);
}

void PlotInk(Editor& editor, int x, int row) {
  editor.G.PutPixel(static_cast<int16_t>(x), RowToY(static_cast<int16_t>(row)), colour::kBlack);
}

}  // namespace

void ShowFullFont(Editor& editor) {
  const EditorState& state = editor.State;
  editor.G.ClearViewport(kWhitePage);
  OutTextScaled(editor.G, 176, RowToY(10), Text("Font: ") + state.FontName, colour::kWhite,
                colour::kBlack, 2, 2);

  DrawPageText(editor, 4, 60, "Header:", colour::kBlack);
  editor.G.HLine(4, RowToY(70), 480, colour::kBlack);
  for (int code = 0; code < 256; ++code) {
    const int column = 15 * (code % 32) + 4;
    const int row = 80 + 10 * (code / 32);
    const HeaderGlyph glyph = GetHeaderGlyph(state.Image(), static_cast<uint8_t>(code));
    for (int y = 0; y < kHeaderGlyphHeight; ++y) {
      for (int x = 0; x < kHeaderGlyphWidth; ++x) {
        if (HeaderPixel(glyph, x, y)) PlotInk(editor, column + x, row + y);
      }
    }
  }

  DrawPageText(editor, 4, 180, "Text:", colour::kBlack);
  editor.G.HLine(4, RowToY(190), 639, colour::kBlack);
  for (int code = 0; code < 256; ++code) {
    const int column = 20 * (code % 32);
    const int row = 200 + 16 * (code / 32);
    const TextGlyph glyph = GetTextGlyph(state.Image(), static_cast<uint8_t>(code));
    for (int y = 0; y < kTextGlyphHeight; ++y) {
      for (int x = 0; x < kTextGlyphWidth; ++x) {
        if (TextPixel(glyph, x, y)) PlotInk(editor, column + x, row + y);
      }
    }
  }

  const Text square = Text::OfChar(kSquare);
  DrawPageText(editor, 244, 400, square + " Press any key " + square, colour::kLightGrey);

  // Any key ends the view; ReadKeyPair takes both codes of an extended key.
  editor.Dos.ReadKeyPair();
  DrawMainScreen(editor);
}

}  // namespace kaldir
