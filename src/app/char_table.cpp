#include "app/char_table.hpp"

#include "app/glyph_views.hpp"
#include "app/main_screen.hpp"
#include "graphics/generic_primitives.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

// The square one pixel clear of the character on every side.
void DrawHighlightFrame(Editor& editor, uint8_t code, int16_t frameColour) {
  const TableCell cell = CellOfCode(code);
  FrameRect(editor.G, static_cast<int16_t>(cell.X - 2), RowToY(static_cast<int16_t>(cell.Row - 2)),
            static_cast<int16_t>(cell.X + 9), RowToY(static_cast<int16_t>(cell.Row + 9)),
            frameColour);
}

}  // namespace

void DrawTableChar(Editor& editor, uint8_t code, int16_t foreground) {
  const TableCell cell = CellOfCode(code);
  DrawTextAt(editor, cell.X, cell.Row, Text::OfChar(code), foreground);
}

void MoveSelection(Editor& editor, uint8_t oldCode, uint8_t newCode) {
  // The old highlight goes first, so that a new frame sharing lines with it stays whole.
  DrawTableChar(editor, oldCode, colour::kLightGrey);
  DrawHighlightFrame(editor, oldCode, colour::kBlack);
  DrawTableChar(editor, newCode, colour::kLightRed);
  DrawHighlightFrame(editor, newCode, colour::kLightRed);
  DrawTextAt(editor, 556, 75, PadLeft(IntToStr(newCode), 3), colour::kCyan);

  if (editor.State.BrowseMode) {
    const GlyphPair pair = GetGlyphPair(editor.State.Image(), newCode);
    ShowGrids(editor, pair.Header, pair.Text, newCode, kClearCellColour);
    ShowTrueSize(editor, pair.Header, pair.Text);
  }
}

}  // namespace kaldir
