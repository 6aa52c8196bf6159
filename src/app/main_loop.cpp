#include "app/main_loop.hpp"

#include <algorithm>
#include <string>

#include "app/char_table.hpp"
#include "app/font_undo.hpp"
#include "app/full_font_view.hpp"
#include "app/glyph_editor.hpp"
#include "app/glyph_views.hpp"
#include "app/load_save.hpp"
#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"
#include "dos/program_halt.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/vga_driver.hpp"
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

void MoveSelectionBy(Editor& editor, int delta) {
  EditorState& state = editor.State;
  const auto newCode = static_cast<uint8_t>((state.CurrentChar + delta) & 0xFF);
  MoveSelection(editor, state.CurrentChar, newCode);
  state.CurrentChar = newCode;
}

void Quit(MainSession& session) { session.Quit = true; }

void Load(MainSession& session) {
  LoadFont(session.Ed);
  if (session.Ed.State.BrowseMode) RefreshViews(session.Ed);
}

void Save(MainSession& session) { SaveFont(session.Ed); }

void ViewFullFont(MainSession& session) {
  Editor& editor = session.Ed;
  ShowFullFont(editor);
  MoveSelection(editor, editor.State.CurrentChar, editor.State.CurrentChar);
  if (editor.State.BrowseMode) RefreshViews(editor);
}

void Edit(MainSession& session) {
  Editor& editor = session.Ed;
  const uint8_t code = editor.State.CurrentChar;
  const GlyphPair pair = GetGlyphPair(editor.State.Image(), code);
  ShowGrids(editor, pair.Header, pair.Text, code, kClearCellColour);
  EditGlyph(editor, code);
}

void Copy(MainSession& session) {
  EditorState& state = session.Ed.State;
  state.Clipboard = GetGlyphPair(state.Image(), state.CurrentChar);
  ShowClipboard(session.Ed);
}

void Recall(MainSession& session) {
  EditorState& state = session.Ed.State;
  PutGlyphPairAsStep(state, state.CurrentChar, state.Clipboard);
  RefreshViews(session.Ed);
}

void ToggleBrowseMode(MainSession& session) {
  EditorState& state = session.Ed.State;
  state.BrowseMode = !state.BrowseMode;
  DrawTextAt(session.Ed, 252, 75, OnOffStr(state.BrowseMode), colour::kCyan);
  if (state.BrowseMode) RefreshViews(session.Ed);
}

// The character table shows 8 rows of 32 codes.
constexpr KeyCommand<MainSession> kMainCommands[] = {
    {KeyBinding::Char(key::kEsc), Quit},
    {KeyBinding::Letter('L'), Load},
    {KeyBinding::Letter('S'), Save},
    {KeyBinding::Letter('V'), ViewFullFont},
    {KeyBinding::Letter('E'), Edit},
    {KeyBinding::Letter('C'), Copy},
    {KeyBinding::Letter('R'), Recall},
    {KeyBinding::Letter('B'), ToggleBrowseMode},
    {KeyBinding::Char(key::kCtrlZ), [](MainSession& s) { UndoFontChange(s.Ed); }},
    {KeyBinding::Char(key::kCtrlY), [](MainSession& s) { RedoFontChange(s.Ed); }},
    {KeyBinding::Extended(scan::kUp), [](MainSession& s) { MoveSelectionBy(s.Ed, -32); }},
    {KeyBinding::Extended(scan::kDown), [](MainSession& s) { MoveSelectionBy(s.Ed, 32); }},
    {KeyBinding::Extended(scan::kLeft), [](MainSession& s) { MoveSelectionBy(s.Ed, -1); }},
    {KeyBinding::Extended(scan::kRight), [](MainSession& s) { MoveSelectionBy(s.Ed, 1); }},
};

void RunOneTimeSetUp(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;
  if (!InitGraph(editor.G)) {
    dos.WriteLine(Text("\r") + "KALDIR requires VGA card" + "\r");
    dos.Halt(0);
  }
  state.FontImage = OwnedBlock(dos, kFontImageBlockSize);
  std::fill_n(state.FontImage.Data(), kFontImageSize, uint8_t{0});
  state.Clipboard = GlyphPair{};
  state.ActiveGrid = Grid::Header;
  // Host paths can be far longer than a DOS path, so the directory is kept whole.
  state.ProgramDir = DirectoryOfProgram(UpCaseBytes(dos.ProgramPath()));
  state.StartDir = dos.GetCurrentDir(0);
  // Without a directory in the program's path there is nothing better than where we are.
  if (state.ProgramDir.empty()) state.ProgramDir = state.StartDir;
  dos.ChangeDir(state.ProgramDir, IoManner::Fatal);
}

// Runs `steps`, shut-down and the orderly halt, and returns the exit code: 0 on every orderly
// ending, the code given to Halt when the program is halted on the way.
template <typename Steps>
int RunUntilHalt(Editor& editor, Steps steps) {
  try {
    steps();
    ShutDown(editor);
    editor.Dos.Halt(0);
  } catch (const ProgramHalt& halt) {
    // A halted program's memory goes back to the system with it; after ShutDown there is
    // nothing left to give back.
    editor.State.FontImage.Reset();
    return halt.ExitCode;
  }
}

}  // namespace

int ProgramEntry(Editor& editor) {
  return RunUntilHalt(editor, [&editor] {
    EditorState& state = editor.State;
    state.CurrentChar = 0;
    state.BrowseMode = true;
    state.FirstTime = true;
    state.FontName = Text();
    DrawMainScreen(editor);
    MainLoop(editor);
  });
}

int ResumeProgramAtFirstKey(Editor& editor) {
  return RunUntilHalt(editor, [&editor] { RunMainLoopKeys(editor); });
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
  RunMainLoopKeys(editor);
}

void RunMainLoopKeys(Editor& editor) {
  MainSession session{editor};
  while (!session.Quit) {
    const KeyPress key = editor.Dos.ReadKeyPair();
    if (const KeyCommand<MainSession>* command = FindCommand(MainCommands(), key)) {
      command->Run(session);
    }
  }
}

std::span<const KeyCommand<MainSession>> MainCommands() { return kMainCommands; }

void ShutDown(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;
  state.FontImage.Reset();
  CloseGraph(editor.G);
  dos.ChangeDir(state.StartDir, IoManner::Fatal);
  dos.ClearTextScreen();
  dos.WriteLine(Text("\n") + "KALDIR " + Text::OfChar(kSquare) + " Another Orbalon utility" + "\n");
}

}  // namespace kaldir
