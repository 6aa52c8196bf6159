/*
 * Applies changes to the font image while keeping its undo history in step. The Put functions
 * record old and new bytes in FontHistory first and then overwrite the image. Undo and redo go the
 * other way: the history writes its bytes into the image, and ShowStepDone then redraws from the
 * result.
 */
#include "app/font_undo.hpp"

#include <algorithm>
#include <optional>

#include "app/char_table.hpp"
#include "app/glyph_views.hpp"

namespace kaldir {

namespace {

// The views after a step came back: the selection on the character it changed, and its glyphs
// shown as a Recall shows them.
void ShowStepDone(Editor& editor, const FontStep& step) {
  EditorState& state = editor.State;
  // A whole-font step carries Code 0 only as filler, so WholeFont is tested first; otherwise
  // undoing a load would jump to character 0.
  if (!step.WholeFont && step.Code != state.CurrentChar) {
    MoveSelection(editor, state.CurrentChar, step.Code);
    state.CurrentChar = step.Code;
    // In browse mode the move has shown the stored glyphs already.
    if (state.BrowseMode) return;
  }
  RefreshViews(editor);
}

}  // namespace

void PutGlyphPairAsStep(EditorState& state, uint8_t code, const GlyphPair& pair) {
  const GlyphPair before = GetGlyphPair(state.Image(), code);
  const ByteChange changes[] = {
      {HeaderGlyphOffset(code), before.Header.Bytes, pair.Header.Bytes},
      {TextGlyphOffset(code), before.Text.Bytes, pair.Text.Bytes},
  };
  state.FontHistory.Record(FontStep{false, code}, changes);
  PutGlyphPair(state.Image(), code, pair);
}

void PutWholeFontAsStep(EditorState& state, ConstFontImageBytes font) {
  // Before is a view of the live image, not a copy. Recording after the copy below would compare
  // the new font with itself and store no step.
  const ByteChange change{0, state.Image(), font};
  state.FontHistory.Record(FontStep{true, 0}, {&change, 1});
  std::copy(font.begin(), font.end(), state.Image().begin());
}

bool UndoFontChange(Editor& editor) {
  const std::optional<FontStep> step = editor.State.FontHistory.Undo(editor.State.Image());
  if (!step) return false;
  ShowStepDone(editor, *step);
  return true;
}

bool RedoFontChange(Editor& editor) {
  const std::optional<FontStep> step = editor.State.FontHistory.Redo(editor.State.Image());
  if (!step) return false;
  ShowStepDone(editor, *step);
  return true;
}

bool FontAsIfAccepted(const EditorState& state, FontImageBytes out) {
  if (state.FontImage.Empty()) return false;
  const ConstFontImageBytes image = state.Image();
  std::copy(image.begin(), image.end(), out.begin());
  // The overlay goes into `out` only, so the image and its history stay as they were.
  if (state.EditingChar) PutGlyphPair(out, *state.EditingChar, state.EditBuffer);
  return true;
}

bool RestoreFont(Editor& editor, ConstFontImageBytes font) {
  EditorState& state = editor.State;
  if (state.FontImage.Empty() || state.EditingChar) return false;
  PutWholeFontAsStep(state, font);
  ShowStepDone(editor, FontStep{true, 0});
  return true;
}

}  // namespace kaldir
