#pragma once

#include <cstdint>

#include "app/editor.hpp"
#include "font/font_image.hpp"

namespace kaldir {

// The changes of the font image as undoable steps. Every change of the font image goes through
// one of the two Put functions, so that the history always matches what the image holds.

// Puts `pair` in place of character `code`'s glyphs, as one step (none when nothing differs).
void PutGlyphPairAsStep(EditorState& state, uint8_t code, const GlyphPair& pair);
// Puts `font` in place of the whole font image, as one step (none when nothing differs).
void PutWholeFontAsStep(EditorState& state, ConstFontImageBytes font);

// Ctrl+Z and Ctrl+Y on the main screen: takes back the last change of the font image, or makes
// the last one taken back again. The selection then moves to the character whose glyphs came
// back (for a whole-font step it stays) and the views show its glyphs as stored, whatever the
// browse mode, as after a Recall; nothing else on the screen changes. Returns false, and does
// nothing, when there is no such step.
bool UndoFontChange(Editor& editor);
bool RedoFontChange(Editor& editor);

// The font as it would be stored if the edit in progress were accepted: the font image, with the
// EditBuffer in place of the edited character's glyphs while the glyph editor runs. Nothing is
// written when the font image is not allocated (before start-up, after shut-down); returns
// whether `out` holds the font.
bool FontAsIfAccepted(const EditorState& state, FontImageBytes out);

// Puts `font` in place of the font image as one undoable whole-font step, and shows the current
// character's glyphs from it as a whole-font undo does. For a program that brings back a kept
// copy of the font: call it only while the main loop waits for a key. Returns false, and does
// nothing, when the font image is not allocated or the glyph editor runs.
bool RestoreFont(Editor& editor, ConstFontImageBytes font);

}  // namespace kaldir
