#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/editor.hpp"
#include "dos/keys.hpp"

namespace kaldir {

// Tells whether the font in memory differs from what was last loaded or saved, or from the
// all-zero font the program starts with while nothing was loaded or saved yet. It passes the
// program's keys through unchanged and, at each key read, copies the font when a load or a save
// succeeded since the last read: a load or save runs to its end between two key reads and
// nothing changes the font before the next one, so the copy is the font as it was stored.
class FontChangeWatch final : public KeySource {
 public:
  explicit FontChangeWatch(KeySource& keys);

  // The editor whose font is watched; until it is given, the font counts as unchanged.
  void Watch(const EditorState& state) { state_ = &state; }

  std::optional<KeyPress> NextKey() override;
  int EndOfKeys() override { return keys_.EndOfKeys(); }

  // True when the font in memory is not the one last loaded or saved (or the empty one).
  bool FontChanged();
  // What a copy kept against the loss of unsaved work holds: the font in memory with an edit in
  // the glyph editor taken as if accepted (FontAsIfAccepted). Puts it into `font` and returns
  // true when it differs from the font last loaded or saved (or the empty one); returns false
  // when there is nothing unsaved (`font` holds the font all the same) or no font yet (`font`
  // holds whatever). A kept copy
  // comes back as one undoable step through RestoreFont (app/font_undo.hpp).
  bool UnsavedFont(FontImageBytes font);

 private:
  void CatchUp();

  KeySource& keys_;
  const EditorState* state_ = nullptr;
  uint32_t seenLoadSaves_ = 0;
  std::vector<uint8_t> stored_;  // the font as last loaded or saved
};

}  // namespace kaldir
