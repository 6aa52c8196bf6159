#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/edit_history.hpp"
#include "dos/memory_blocks.hpp"
#include "font/font_image.hpp"
#include "util/text.hpp"

namespace kaldir {

class DosServices;
class Graph;

// The two enlarged grids, and which of them the glyph editor works on.
enum class Grid : uint8_t { Header = 0, Text = 1 };

// The glyph editor's cursor: its pixel column and row inside the active glyph.
struct EditCursor {
  uint8_t X = 0;
  uint8_t Y = 0;
};

// What one undoable change of the EditBuffer changed: the pixel under the cursor (a toggle), or
// whole glyphs (Inverse, Wipe, Recall). The grid is the one active at the change.
struct BufferStep {
  bool Pixel = false;
  Grid OnGrid = Grid::Header;
  EditCursor At{};
};

// What one undoable change of the font image changed: one character's two glyphs (an accepted
// edit, a Recall), or the whole font (a load, a restored font).
struct FontStep {
  bool WholeFont = false;
  uint8_t Code = 0;  // the character, for a change of its glyphs

  friend bool operator==(const FontStep&, const FontStep&) = default;
};

// The application's state: the document, the clipboard, the editor's working copy and the
// handful of variables of the main loop and of load and save.
struct EditorState {
  OwnedBlock FontImage;  // 16,384 bytes from AllocBlock, freed by the owner
  GlyphPair Clipboard{};
  GlyphPair EditBuffer{};
  uint8_t CurrentChar = 0;
  bool BrowseMode = false;
  bool FirstTime = false;
  Grid ActiveGrid = Grid::Header;
  Text FontPath;  // at most 79 characters: the name last entered at the prompt
  Text FontName;  // at most 12 characters: its part after the last backslash
  // Kept whole, however long the host path: they never reach the screen or a file name field.
  std::string ProgramDir;
  std::string StartDir;
  // Successful loads and saves so far: after each, the font in memory is the file's.
  uint32_t LoadSaveCount = 0;
  // The changes made to the font image, for Ctrl+Z and Ctrl+Y on the main screen.
  EditHistory<FontStep> FontHistory;
  // While the glyph editor runs: the character whose glyphs the EditBuffer holds, and the
  // changes made to the EditBuffer in this edit, for Ctrl+Z and Ctrl+Y there.
  std::optional<uint8_t> EditingChar;
  EditHistory<BufferStep> EditBufferHistory;

  FontImageBytes Image() { return FontImageBytes(FontImage.Data(), kFontImageSize); }
  ConstFontImageBytes Image() const {
    return ConstFontImageBytes(FontImage.Data(), kFontImageSize);
  }
};

// The editor: its state and the graphics library and platform services it works through.
class Editor {
 public:
  Editor(Graph& graph, DosServices& dos) : G(graph), Dos(dos) {}

  EditorState State;
  Graph& G;
  DosServices& Dos;
};

// The program entry: runs start-up, the main loop and shut-down, and returns the exit code
// (0 on every orderly ending; the code given to Halt when the program is halted).
int ProgramEntry(Editor& editor);
// The rest of a run from the moment the main loop first waits for a key: its keys, shut-down
// and the exit code, as ProgramEntry gives them. For a machine whose records are put back as
// they were at that moment, so that many runs share one start-up (the fuzz targets do this).
int ResumeProgramAtFirstKey(Editor& editor);

}  // namespace kaldir
