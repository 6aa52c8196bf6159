#include "app/glyph_editor.hpp"

#include "app/glyph_views.hpp"
#include "app/main_screen.hpp"
#include "graphics/graph_driver.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"

namespace kaldir {

namespace {

constexpr int16_t kCursorRadius = 2;

// The ring sits on the cell's centre, in the colour that contrasts with the cell.
void DrawCursor(Editor& editor, GridCell cell, int16_t colourIndex) {
  editor.G.Circle(static_cast<int16_t>(cell.X + 4), RowToY(static_cast<int16_t>(cell.Row + 4)),
                  kCursorRadius, colourIndex);
}

// The cursor's pixel column and row inside the active glyph.
struct EditCursor {
  uint8_t X = 0;
  uint8_t Y = 0;
};

struct GridSize {
  uint8_t Width;
  uint8_t Height;
};

GridSize SizeOfGrid(uint8_t grid) {
  return grid == kTextGrid ? GridSize{kTextGlyphWidth, kTextGlyphHeight}
                           : GridSize{kHeaderGlyphWidth, kHeaderGlyphHeight};
}

// One cell in the arrow's direction; the cursor wraps within its row or column.
EditCursor MovedCursor(EditCursor cursor, uint8_t scanCode, GridSize size) {
  switch (scanCode) {
    case scan::kUp:
      cursor.Y = cursor.Y == 0 ? static_cast<uint8_t>(size.Height - 1)
                               : static_cast<uint8_t>(cursor.Y - 1);
      break;
    case scan::kDown:
      cursor.Y = cursor.Y + 1 == size.Height ? 0 : static_cast<uint8_t>(cursor.Y + 1);
      break;
    case scan::kLeft:
      cursor.X =
          cursor.X == 0 ? static_cast<uint8_t>(size.Width - 1) : static_cast<uint8_t>(cursor.X - 1);
      break;
    case scan::kRight:
      cursor.X = cursor.X + 1 == size.Width ? 0 : static_cast<uint8_t>(cursor.X + 1);
      break;
    default:
      break;
  }
  return cursor;
}

bool IsArrow(uint8_t scanCode) {
  return scanCode == scan::kUp || scanCode == scan::kDown || scanCode == scan::kLeft ||
         scanCode == scan::kRight;
}

// The redraw step on the active grid, from the EditBuffer.
void RedrawActiveCell(Editor& editor, EditCursor oldCursor, EditCursor newCursor) {
  const EditorState& state = editor.State;
  if (state.ActiveGrid == kTextGrid) {
    RedrawTextCell(editor, oldCursor.X, oldCursor.Y, newCursor.X, newCursor.Y, kClearCellColour,
                   state.EditBuffer.Text);
  } else {
    RedrawHeaderCell(editor, oldCursor.X, oldCursor.Y, newCursor.X, newCursor.Y, kClearCellColour,
                     state.EditBuffer.Header);
  }
}

void ShowEditBuffer(Editor& editor, uint8_t code) {
  const GlyphPair& buffer = editor.State.EditBuffer;
  ShowGrids(editor, buffer.Header, buffer.Text, code, kClearCellColour);
  ShowTrueSize(editor, buffer.Header, buffer.Text);
}

}  // namespace

void RedrawHeaderCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                      uint8_t clearColour, HeaderGlyph glyph) {
  DrawGridCell(editor, HeaderGridCell(oldX, oldY),
               HeaderPixel(glyph, oldX, oldY) ? colour::kBlack : clearColour);
  DrawCursor(editor, HeaderGridCell(newX, newY),
             HeaderPixel(glyph, newX, newY) ? clearColour : colour::kBlack);
}

void RedrawTextCell(Editor& editor, uint8_t oldX, uint8_t oldY, uint8_t newX, uint8_t newY,
                    uint8_t clearColour, TextGlyph glyph) {
  DrawGridCell(editor, TextGridCell(oldX, oldY),
               TextPixel(glyph, oldX, oldY) ? colour::kBlack : clearColour);
  DrawCursor(editor, TextGridCell(newX, newY),
             TextPixel(glyph, newX, newY) ? clearColour : colour::kBlack);
}

void EditGlyph(Editor& editor, uint8_t code) {
  EditorState& state = editor.State;
  DrawTableFrame(editor, false);
  DrawGridFrame(editor, true, state.ActiveGrid);
  state.EditBuffer = GetGlyphPair(state.Image(), code);
  ShowTrueSize(editor, state.EditBuffer.Header, state.EditBuffer.Text);
  EditCursor cursor;
  RedrawActiveCell(editor, cursor, cursor);

  bool done = false;
  bool aborted = false;
  while (!done) {
    uint8_t character = 0;
    uint8_t extended = 0;
    editor.Dos.ReadKeyPair(character, extended);
    switch (character) {
      case 'C':
      case 'c':
        state.Clipboard = state.EditBuffer;
        ShowClipboard(editor);
        break;
      case 'R':
      case 'r':
        state.EditBuffer = state.Clipboard;
        ShowEditBuffer(editor, code);
        RedrawActiveCell(editor, cursor, cursor);
        break;
      case 'I':
      case 'i':
        if (state.ActiveGrid == kTextGrid) {
          InverseTextGlyph(state.EditBuffer.Text);
        } else {
          InverseHeaderGlyph(state.EditBuffer.Header);
        }
        ShowEditBuffer(editor, code);
        RedrawActiveCell(editor, cursor, cursor);
        break;
      case 'W':
      case 'w':
        if (state.ActiveGrid == kTextGrid) {
          WipeTextGlyph(state.EditBuffer.Text);
        } else {
          WipeHeaderGlyph(state.EditBuffer.Header);
        }
        ShowEditBuffer(editor, code);
        RedrawActiveCell(editor, cursor, cursor);
        break;
      case key::kSpace:
        if (state.ActiveGrid == kTextGrid) {
          ToggleTextPixel(cursor.X, cursor.Y, state.EditBuffer.Text);
        } else {
          ToggleHeaderPixel(cursor.X, cursor.Y, state.EditBuffer.Header);
        }
        RedrawActiveCell(editor, cursor, cursor);
        ShowTrueSize(editor, state.EditBuffer.Header, state.EditBuffer.Text);
        break;
      case key::kTab:
        DrawGridFrame(editor, false, state.ActiveGrid);
        state.ActiveGrid = state.ActiveGrid == kTextGrid ? kHeaderGrid : kTextGrid;
        DrawGridFrame(editor, true, state.ActiveGrid);
        ShowGrids(editor, state.EditBuffer.Header, state.EditBuffer.Text, code, kClearCellColour);
        cursor = EditCursor{};
        RedrawActiveCell(editor, cursor, cursor);
        break;
      case key::kEnter:
        done = true;
        break;
      case key::kEsc:
        done = true;
        aborted = true;
        break;
      case 0:
        if (IsArrow(extended)) {
          const EditCursor moved = MovedCursor(cursor, extended, SizeOfGrid(state.ActiveGrid));
          RedrawActiveCell(editor, cursor, moved);
          cursor = moved;
        }
        break;
      default:
        break;
    }
  }

  if (!aborted) PutGlyphPair(state.Image(), code, state.EditBuffer);
  const GlyphPair stored = GetGlyphPair(state.Image(), code);
  ShowGrids(editor, stored.Header, stored.Text, code, kClearCellColour);
  ShowTrueSize(editor, stored.Header, stored.Text);
  DrawGridFrame(editor, false, state.ActiveGrid);
  DrawTableFrame(editor, true);
}

}  // namespace kaldir
