/*
 * Paints a character's two glyphs, header and text, in enlarged grids of 8 x 8 cells and in small
 * boxes at one screen pixel per glyph pixel. The grid and true-size painters draw the glyphs they
 * are handed, so an edit in progress can be shown before it is stored. RefreshViews and
 * ShowClipboard instead fetch theirs from the editor state. Nothing here tracks what is on screen,
 * so callers repaint after each change.
 */
#include "app/glyph_views.hpp"

#include "app/main_screen.hpp"
#include "graphics/graph_driver.hpp"
#include "graphics/vga_driver.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kFullBlock = 219;

// One screen pixel per glyph pixel, yellow ink on black; both glyphs end on row 434.
void DrawTrueSize(Editor& editor, int16_t headerX, int16_t textX, const HeaderGlyph& header,
                  const TextGlyph& text) {
  WithPixelWriter(editor.G, [&](auto&& putPixel) KALDIR_INLINE_LAMBDA {
    for (int y = 0; y < kHeaderGlyphHeight; ++y) {
      for (int x = 0; x < kHeaderGlyphWidth; ++x) {
        putPixel(static_cast<int16_t>(headerX + x), RowToY(static_cast<int16_t>(427 + y)),
                 HeaderPixel(header, x, y) ? colour::kYellow : colour::kBlack);
      }
    }
    for (int y = 0; y < kTextGlyphHeight; ++y) {
      for (int x = 0; x < kTextGlyphWidth; ++x) {
        putPixel(static_cast<int16_t>(textX + x), RowToY(static_cast<int16_t>(419 + y)),
                 TextPixel(text, x, y) ? colour::kYellow : colour::kBlack);
      }
    }
  });
}

}  // namespace

void DrawGridCell(Editor& editor, GridCell cell, int16_t colourIndex) {
  // Both corners belong to the bar, hence + 7: header column 0 covers x 146 to 153 and column 1
  // starts at 154.
  editor.G.Bar(cell.X, RowToY(cell.Row), static_cast<int16_t>(cell.X + 7),
               RowToY(static_cast<int16_t>(cell.Row + 7)), colourIndex);
}

// Every cell is repainted, which wipes the cursor ring, so the glyph editor draws its cursor again
// afterwards.
void ShowGrids(Editor& editor, HeaderGlyph header, TextGlyph text, uint8_t code,
               uint8_t clearColour) {
  for (int y = 0; y < kHeaderGlyphHeight; ++y) {
    for (int x = 0; x < kHeaderGlyphWidth; ++x) {
      DrawGridCell(editor, HeaderGridCell(x, y),
                   HeaderPixel(header, x, y) ? colour::kBlack : clearColour);
    }
  }
  for (int y = 0; y < kTextGlyphHeight; ++y) {
    for (int x = 0; x < kTextGlyphWidth; ++x) {
      DrawGridCell(editor, TextGridCell(x, y),
                   TextPixel(text, x, y) ? colour::kBlack : clearColour);
    }
  }
  // Padding to three characters lets a short code such as 7 cover all the digits of an earlier
  // 255.
  DrawTextAt(editor, 426, 230, PadLeft(IntToStr(code), 3), colour::kCyan);
}

void ShowTrueSize(Editor& editor, HeaderGlyph header, TextGlyph text) {
  DrawTrueSize(editor, 535, 557, header, text);
}

void ShowClipboard(Editor& editor) {
  const GlyphPair& clipboard = editor.State.Clipboard;
  DrawTrueSize(editor, 63, 85, clipboard.Header, clipboard.Text);
}

void RefreshViews(Editor& editor) {
  const uint8_t code = editor.State.CurrentChar;
  const GlyphPair pair = GetGlyphPair(editor.State.Image(), code);
  ShowGrids(editor, pair.Header, pair.Text, code, kClearCellColour);
  ShowTrueSize(editor, pair.Header, pair.Text);
}

void ClearGlyphViews(Editor& editor) {
  // Blocks in black on black: every pixel of each character cell becomes black.
  for (int y = 0; y < kHeaderGlyphHeight; ++y) {
    // The start and the step of 8 must match HeaderGridCell; 12 blocks of 8 pixels span x 146 to
    // 241.
    DrawTextAt(editor, 146, static_cast<int16_t>(366 + 8 * y), RepeatChar(kFullBlock, 12),
               colour::kBlack);
  }
  for (int y = 0; y < kTextGlyphHeight; ++y) {
    DrawTextAt(editor, 334, static_cast<int16_t>(302 + 8 * y), RepeatChar(kFullBlock, 20),
               colour::kBlack);
  }
  DrawTextAt(editor, 426, 230, RepeatChar(kFullBlock, 3), colour::kBlack);
}

}  // namespace kaldir
