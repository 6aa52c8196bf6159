#include "app/main_loop.hpp"

#include <algorithm>
#include <string>

#include "app/char_table.hpp"
#include "app/full_font_view.hpp"
#include "app/glyph_editor.hpp"
#include "app/glyph_views.hpp"
#include "app/load_save.hpp"
#include "app/main_screen.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/vga_driver.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"
#include "dos/program_halt.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kSquare = 254;
constexpr uint16_t kFontImageBlockSize = static_cast<uint16_t>(kFontImageSize);

// The directory part of the program's path: everything before its last backslash, so that a
// program in a root directory gives the bare drive ("D:\PROG.EXE" gives "D:"). Empty when the
// path holds no backslash, or only a leading one.
std::string DirectoryOfProgram(const std::string& programPath) {
  const std::size_t lastBackslash = programPath.rfind('\\');
  if (lastBackslash == std::string::npos) return std::string();
  return programPath.substr(0, lastBackslash);
}

// Both glyphs of the current character, enlarged and at true size.
void RefreshViews(Editor& editor) {
  const uint8_t code = editor.State.CurrentChar;
  const GlyphPair pair = GetGlyphPair(editor.State.Image(), code);
  ShowGrids(editor, pair.Header, pair.Text, code, kClearCellColour);
  ShowTrueSize(editor, pair.Header, pair.Text);
}

void MoveSelectionBy(Editor& editor, int delta) {
  EditorState& state = editor.State;
  const auto newCode = static_cast<uint8_t>((state.CurrentChar + delta) & 0xFF);
  MoveSelection(editor, state.CurrentChar, newCode);
  state.CurrentChar = newCode;
}

void RunOneTimeSetUp(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;
  if (!InitGraph(editor.G)) {
    dos.WriteLine(Text("\r") + "KALDIR requires VGA card" + "\r");
    dos.Halt(0);
  }
  state.FontImage = dos.AllocBlock(kFontImageBlockSize);
  std::fill_n(state.FontImage, kFontImageSize, uint8_t{0});
  state.Clipboard = GlyphPair{};
  state.ActiveGrid = kHeaderGrid;
  // Host paths can be far longer than a DOS path, so the directory is kept whole.
  state.ProgramDir = DirectoryOfProgram(UpCaseBytes(dos.ProgramPath()));
  state.StartDir = dos.GetCurrentDir(0);
  // Without a directory in the program's path there is nothing better than where we are.
  if (state.ProgramDir.empty()) state.ProgramDir = state.StartDir;
  dos.ChangeDir(state.ProgramDir, IoManner::Fatal);
}

}  // namespace

int ProgramEntry(Editor& editor) {
  EditorState& state = editor.State;
  try {
    state.CurrentChar = 0;
    state.BrowseMode = true;
    state.FirstTime = true;
    state.FontName = Text();
    DrawMainScreen(editor);
    MainLoop(editor);
    ShutDown(editor);
    editor.Dos.Halt(0);
  } catch (const ProgramHalt& halt) {
    // A halted program's memory goes back to the system with it.
    if (state.FontImage != nullptr) {
      editor.Dos.FreeBlock(state.FontImage, kFontImageBlockSize);
      state.FontImage = nullptr;
    }
    return halt.ExitCode;
  }
}

void DrawMainScreen(Editor& editor) {
  EditorState& state = editor.State;
  if (state.FirstTime) {
    RunOneTimeSetUp(editor);
  } else {
    // It succeeded once on this machine; entering the mode again clears the screen.
    InitGraph(editor.G);
  }
  SetDefaultFont(editor.G);
  DrawMainScreenElements(editor);
  state.FirstTime = false;
}

void MainLoop(Editor& editor) {
  EditorState& state = editor.State;
  DrawTableFrame(editor, true);
  state.CurrentChar = 0;
  MoveSelection(editor, 0, 0);

  bool quit = false;
  while (!quit) {
    uint8_t character = 0;
    uint8_t extended = 0;
    editor.Dos.ReadKeyPair(character, extended);
    switch (character) {
      case key::kEsc:
        quit = true;
        break;
      case 'L':
      case 'l':
        LoadFont(editor);
        if (state.BrowseMode) RefreshViews(editor);
        break;
      case 'S':
      case 's':
        SaveFont(editor);
        break;
      case 'V':
      case 'v':
        ShowFullFont(editor);
        MoveSelection(editor, state.CurrentChar, state.CurrentChar);
        if (state.BrowseMode) RefreshViews(editor);
        break;
      case 'E':
      case 'e': {
        const GlyphPair pair = GetGlyphPair(state.Image(), state.CurrentChar);
        ShowGrids(editor, pair.Header, pair.Text, state.CurrentChar, kClearCellColour);
        EditGlyph(editor, state.CurrentChar);
        break;
      }
      case 'C':
      case 'c':
        state.Clipboard = GetGlyphPair(state.Image(), state.CurrentChar);
        ShowClipboard(editor);
        break;
      case 'R':
      case 'r':
        PutGlyphPair(state.Image(), state.CurrentChar, state.Clipboard);
        RefreshViews(editor);
        break;
      case 'B':
      case 'b':
        state.BrowseMode = !state.BrowseMode;
        DrawTextAt(editor, 252, 75, OnOffStr(state.BrowseMode), colour::kCyan);
        if (state.BrowseMode) RefreshViews(editor);
        break;
      case 0:
        switch (extended) {
          case scan::kUp:
            MoveSelectionBy(editor, -32);
            break;
          case scan::kDown:
            MoveSelectionBy(editor, 32);
            break;
          case scan::kLeft:
            MoveSelectionBy(editor, -1);
            break;
          case scan::kRight:
            MoveSelectionBy(editor, 1);
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
}

void ShutDown(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;
  dos.FreeBlock(state.FontImage, kFontImageBlockSize);
  state.FontImage = nullptr;
  CloseGraph(editor.G);
  dos.ChangeDir(state.StartDir, IoManner::Fatal);
  dos.ClearTextScreen();
  dos.WriteLine(Text("\n") + "KALDIR " + Text::OfChar(kSquare) + " Another Orbalon utility" + "\n");
}

}  // namespace kaldir
