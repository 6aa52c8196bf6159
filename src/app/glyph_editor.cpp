#include "app/glyph_editor.hpp"

#include <algorithm>
#include <array>

#include "app/font_undo.hpp"
#include "app/glyph_views.hpp"
#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"
#include "graphics/graph_driver.hpp"

namespace kaldir {

namespace {

constexpr int16_t kCursorRadius = 2;

// The ring sits on the cell's centre, in the colour that contrasts with the cell.
void DrawCursor(Editor& editor, GridCell cell, int16_t colourIndex) {
  editor.G.Circle(static_cast<int16_t>(cell.X + 4), RowToY(static_cast<int16_t>(cell.Row + 4)),
                  kCursorRadius, colourIndex);
}

// What differs between the two grids: their size, the glyph of the EditBuffer they work on,
// and the redraw step that shows it.
struct GridOperations {
  uint8_t Width;
  uint8_t Height;
  void (*Inverse)(GlyphPair& buffer);
  void (*Wipe)(GlyphPair& buffer);
  void (*Toggle)(GlyphPair& buffer, EditCursor cursor);
  void (*Redraw)(Editor& editor, EditCursor oldCursor, EditCursor newCursor,
                 const GlyphPair& buffer);
};

// Indexed by Grid.
constexpr GridOperations kGridOperations[] = {
    {kHeaderGlyphWidth, kHeaderGlyphHeight,
     [](GlyphPair& buffer) { InverseHeaderGlyph(buffer.Header); },
     [](GlyphPair& buffer) { WipeHeaderGlyph(buffer.Header); },
     [](GlyphPair& buffer, EditCursor at) { ToggleHeaderPixel(at.X, at.Y, buffer.Header); },
     [](Editor& editor, EditCursor from, EditCursor to, const GlyphPair& buffer) {
       RedrawHeaderCell(editor, from.X, from.Y, to.X, to.Y, kClearCellColour, buffer.Header);
     }},
    {kTextGlyphWidth, kTextGlyphHeight, [](GlyphPair& buffer) { InverseTextGlyph(buffer.Text); },
     [](GlyphPair& buffer) { WipeTextGlyph(buffer.Text); },
     [](GlyphPair& buffer, EditCursor at) { ToggleTextPixel(at.X, at.Y, buffer.Text); },
     [](Editor& editor, EditCursor from, EditCursor to, const GlyphPair& buffer) {
       RedrawTextCell(editor, from.X, from.Y, to.X, to.Y, kClearCellColour, buffer.Text);
     }},
};

const GridOperations& Active(const EditSession& session) {
  return kGridOperations[static_cast<uint8_t>(session.Ed.State.ActiveGrid)];
}

// The redraw step on the active grid, from the EditBuffer.
void RedrawActiveCell(EditSession& session, EditCursor oldCursor, EditCursor newCursor) {
  Active(session).Redraw(session.Ed, oldCursor, newCursor, session.Ed.State.EditBuffer);
}

void RedrawCursorInPlace(EditSession& session) {
  RedrawActiveCell(session, session.Cursor, session.Cursor);
}

void ShowEditBuffer(EditSession& session) {
  const GlyphPair& buffer = session.Ed.State.EditBuffer;
  ShowGrids(session.Ed, buffer.Header, buffer.Text, session.Code, kClearCellColour);
  ShowTrueSize(session.Ed, buffer.Header, buffer.Text);
}

// The EditBuffer as the document its history works on: the header glyph, then the text glyph.
using BufferBytes = std::array<uint8_t, kHeaderGlyphSize + kTextGlyphSize>;

BufferBytes BytesOf(const GlyphPair& pair) {
  BufferBytes bytes{};
  std::copy(pair.Header.Bytes.begin(), pair.Header.Bytes.end(), bytes.begin());
  std::copy(pair.Text.Bytes.begin(), pair.Text.Bytes.end(), bytes.begin() + kHeaderGlyphSize);
  return bytes;
}

void PutBytes(const BufferBytes& bytes, GlyphPair& pair) {
  std::copy_n(bytes.begin(), kHeaderGlyphSize, pair.Header.Bytes.begin());
  std::copy_n(bytes.begin() + kHeaderGlyphSize, kTextGlyphSize, pair.Text.Bytes.begin());
}

EditHistory<BufferStep>& BufferHistory(EditSession& session) {
  return session.Ed.State.EditBufferHistory;
}

// Runs `change` on the EditBuffer and records what it changed as one step.
template <typename Change>
void ChangeBuffer(EditSession& session, const BufferStep& step, Change change) {
  GlyphPair& buffer = session.Ed.State.EditBuffer;
  const GlyphPair before = buffer;
  change(buffer);
  const ByteChange changes[] = {
      {0, before.Header.Bytes, buffer.Header.Bytes},
      {kHeaderGlyphSize, before.Text.Bytes, buffer.Text.Bytes},
  };
  BufferHistory(session).Record(step, changes);
}

// One cell in the arrow's direction; the cursor wraps within its row or column.
void MoveCursor(EditSession& session, int dx, int dy) {
  const GridOperations& grid = Active(session);
  const EditCursor moved{static_cast<uint8_t>((session.Cursor.X + dx + grid.Width) % grid.Width),
                         static_cast<uint8_t>((session.Cursor.Y + dy + grid.Height) % grid.Height)};
  RedrawActiveCell(session, session.Cursor, moved);
  session.Cursor = moved;
}

void Copy(EditSession& session) {
  session.Ed.State.Clipboard = session.Ed.State.EditBuffer;
  ShowClipboard(session.Ed);
}

BufferStep GlyphsStep(const EditSession& session) {
  return BufferStep{false, session.Ed.State.ActiveGrid, session.Cursor};
}

// The redraws of Inverse, Wipe and Recall: both grids and the true-size view from the
// EditBuffer, and the cursor in place.
void ShowChangedGlyphs(EditSession& session) {
  ShowEditBuffer(session);
  RedrawCursorInPlace(session);
}

// The redraws of a toggle: the cell under the cursor, and the true-size view.
void ShowToggledPixel(EditSession& session) {
  const GlyphPair& buffer = session.Ed.State.EditBuffer;
  RedrawCursorInPlace(session);
  ShowTrueSize(session.Ed, buffer.Header, buffer.Text);
}

void Recall(EditSession& session) {
  ChangeBuffer(session, GlyphsStep(session),
               [&session](GlyphPair& buffer) { buffer = session.Ed.State.Clipboard; });
  ShowChangedGlyphs(session);
}

void Inverse(EditSession& session) {
  ChangeBuffer(session, GlyphsStep(session), Active(session).Inverse);
  ShowChangedGlyphs(session);
}

void Wipe(EditSession& session) {
  ChangeBuffer(session, GlyphsStep(session), Active(session).Wipe);
  ShowChangedGlyphs(session);
}

void TogglePixel(EditSession& session) {
  const BufferStep step{true, session.Ed.State.ActiveGrid, session.Cursor};
  ChangeBuffer(session, step,
               [&session](GlyphPair& buffer) { Active(session).Toggle(buffer, session.Cursor); });
  ShowToggledPixel(session);
}

// Ctrl+Z and Ctrl+Y: a step of the EditBuffer's history taken back or made again, with the
// redraws of the command that made it. A toggle on the active grid first takes the cursor to its
// pixel, as the arrows would, so that the pixel shows under the cursor as after the toggle; a
// toggle on the other grid is shown with the whole grids, and the cursor stays.
template <typename Take>
void TakeBufferStep(EditSession& session, const BufferStep* next, Take take) {
  if (next == nullptr) return;
  const BufferStep step = *next;
  const bool onCursor = step.Pixel && step.OnGrid == session.Ed.State.ActiveGrid;
  if (onCursor && (step.At.X != session.Cursor.X || step.At.Y != session.Cursor.Y)) {
    RedrawActiveCell(session, session.Cursor, step.At);
    session.Cursor = step.At;
  }
  GlyphPair& buffer = session.Ed.State.EditBuffer;
  BufferBytes bytes = BytesOf(buffer);
  take(bytes);
  PutBytes(bytes, buffer);
  if (onCursor) {
    ShowToggledPixel(session);
  } else {
    ShowChangedGlyphs(session);
  }
}

void UndoBufferChange(EditSession& session) {
  TakeBufferStep(session, BufferHistory(session).NextUndo(),
                 [&session](BufferBytes& bytes) { BufferHistory(session).Undo(bytes); });
}

void RedoBufferChange(EditSession& session) {
  TakeBufferStep(session, BufferHistory(session).NextRedo(),
                 [&session](BufferBytes& bytes) { BufferHistory(session).Redo(bytes); });
}

void SwitchGrid(EditSession& session) {
  Editor& editor = session.Ed;
  EditorState& state = editor.State;
  DrawGridFrame(editor, false, state.ActiveGrid);
  state.ActiveGrid = state.ActiveGrid == Grid::Text ? Grid::Header : Grid::Text;
  DrawGridFrame(editor, true, state.ActiveGrid);
  ShowGrids(editor, state.EditBuffer.Header, state.EditBuffer.Text, session.Code, kClearCellColour);
  session.Cursor = EditCursor{};
  RedrawCursorInPlace(session);
}

void Accept(EditSession& session) { session.Done = true; }

void Discard(EditSession& session) {
  session.Done = true;
  session.Aborted = true;
}

constexpr KeyCommand<EditSession> kEditCommands[] = {
    {KeyBinding::Letter('C'), Copy},
    {KeyBinding::Letter('R'), Recall},
    {KeyBinding::Letter('I'), Inverse},
    {KeyBinding::Letter('W'), Wipe},
    {KeyBinding::Char(key::kSpace), TogglePixel},
    {KeyBinding::Char(key::kTab), SwitchGrid},
    {KeyBinding::Char(key::kEnter), Accept},
    {KeyBinding::Char(key::kEsc), Discard},
    {KeyBinding::Char(key::kCtrlZ), UndoBufferChange},
    {KeyBinding::Char(key::kCtrlY), RedoBufferChange},
    {KeyBinding::Extended(scan::kUp), [](EditSession& s) { MoveCursor(s, 0, -1); }},
    {KeyBinding::Extended(scan::kDown), [](EditSession& s) { MoveCursor(s, 0, 1); }},
    {KeyBinding::Extended(scan::kLeft), [](EditSession& s) { MoveCursor(s, -1, 0); }},
    {KeyBinding::Extended(scan::kRight), [](EditSession& s) { MoveCursor(s, 1, 0); }},
};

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

std::span<const KeyCommand<EditSession>> EditCommands() { return kEditCommands; }

void EditGlyph(Editor& editor, uint8_t code) {
  EditorState& state = editor.State;
  DrawTableFrame(editor, false);
  DrawGridFrame(editor, true, state.ActiveGrid);
  state.EditBuffer = GetGlyphPair(state.Image(), code);
  state.EditingChar = code;
  state.EditBufferHistory.Clear();
  ShowTrueSize(editor, state.EditBuffer.Header, state.EditBuffer.Text);
  EditSession session{editor, code};
  RedrawCursorInPlace(session);

  while (!session.Done) {
    const KeyPress key = editor.Dos.ReadKeyPair();
    if (const KeyCommand<EditSession>* command = FindCommand(EditCommands(), key)) {
      command->Run(session);
    }
  }

  if (!session.Aborted) PutGlyphPairAsStep(state, code, state.EditBuffer);
  state.EditingChar.reset();
  const GlyphPair stored = GetGlyphPair(state.Image(), code);
  ShowGrids(editor, stored.Header, stored.Text, code, kClearCellColour);
  ShowTrueSize(editor, stored.Header, stored.Text);
  DrawGridFrame(editor, false, state.ActiveGrid);
  DrawTableFrame(editor, true);
}

}  // namespace kaldir
