// A run resumed from the program's first key, as the fuzz targets make them, ends exactly as a
// run that starts the program in full: the same screen, the same editor state, the same
// files. The resumed machine takes the sequences one after another, so that whatever one run
// leaves behind would show in the next.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/editor_harness.hpp"

namespace kaldir {
namespace {

using fuzz::CheckedRun;
using fuzz::Context;
using fuzz::ListFeed;
using fuzz::Sandbox;
using fuzz::StartedMachine;
using fuzz::Tree;

// Everything compared between two runs, copied out of the machine by value. The copies matter
// because the resumed machine goes on to its next sequence while results are held here.
struct Outcome {
  std::vector<uint32_t> Planes;
  std::size_t KeysRead = 0;
  uint8_t VideoMode = 0;
  uint8_t CurrentChar = 0;
  bool BrowseMode = false;
  Grid ActiveGrid = Grid::Header;
  std::string FontPath;
  std::string FontName;
  GlyphPair Clipboard{};
  GlyphPair EditBuffer{};
  uint32_t LoadSaveCount = 0;
  std::size_t FontUndoSteps = 0;
  std::size_t FontRedoSteps = 0;
  // Empty when no glyph is being edited, so a run that stops inside the glyph editor can be told
  // from one that left it.
  std::optional<uint8_t> EditingChar;
  std::size_t BufferUndoSteps = 0;
  std::string Console;
  Tree Files;
};

// Keys without a character carry 0 in the first field and are told apart by scan code, as the PC
// BIOS reports them.
KeyPress Extended(uint8_t scanCode) { return KeyPress{0, scanCode}; }

struct Sequence {
  const char* Name;
  std::vector<KeyPress> Keys;  // ClearField entries written as {0, 0}
};

// Gives each character a scan code of 0. The cast to uint8_t keeps characters above 127 from
// turning negative on the way.
std::vector<KeyPress> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (const char c : text) keys.push_back(KeyPress{static_cast<uint8_t>(c), 0});
  return keys;
}

std::vector<KeyPress> Joined(std::initializer_list<std::vector<KeyPress>> parts) {
  std::vector<KeyPress> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// A marker, not a key: `RunOn` turns it into a call of ClearField. A sequence therefore cannot
// feed a real {0, 0} key press.
const KeyPress kClear{0, 0};
const KeyPress kEnter{key::kEnter, 0};
const KeyPress kEsc{key::kEsc, 0};
const KeyPress kUndo{key::kCtrlZ, 0};
const KeyPress kRedo{key::kCtrlY, 0};

// Plays one sequence on the given machine and returns what it left. The steps are: translate the
// keys into a feed, run them under `CheckedRun`, copy the state out, then restore the sandbox for
// the next run.
Outcome RunOn(StartedMachine& machine, Sandbox& sandbox, const std::vector<KeyPress>& keys) {
  ListFeed feed;
  for (const KeyPress& key : keys) {
    if (key == kClear) {
      feed.ClearField();
    } else {
      feed.Keys.push_back(key);
    }
  }
  // The length of the offered name depends on the state at that moment, so it is worked out when
  // asked for and not when the feed is built. Current() is called anew inside for the same reason.
  feed.FieldLength = [&machine](Context context) {
    return fuzz::OfferedNameLength(machine.Current().Ed.State, context);
  };
  CheckedRun run(sandbox, feed, &machine);
  Outcome outcome;
  outcome.KeysRead = run.Run();
  // Taken only after the run, so that it refers to the machine as the run left it.
  const Machine& m = machine.Current();
  outcome.Planes.assign(m.Adapter.Memory().begin(), m.Adapter.Memory().end());
  outcome.VideoMode = m.Bios.CurrentMode();
  const EditorState& state = m.Ed.State;
  outcome.CurrentChar = state.CurrentChar;
  outcome.BrowseMode = state.BrowseMode;
  outcome.ActiveGrid = state.ActiveGrid;
  outcome.FontPath = std::string(state.FontPath.View());
  outcome.FontName = std::string(state.FontName.View());
  outcome.Clipboard = state.Clipboard;
  outcome.EditBuffer = state.EditBuffer;
  outcome.LoadSaveCount = state.LoadSaveCount;
  outcome.FontUndoSteps = state.FontHistory.UndoSteps();
  outcome.FontRedoSteps = state.FontHistory.RedoSteps();
  outcome.EditingChar = state.EditingChar;
  outcome.BufferUndoSteps = state.EditBufferHistory.UndoSteps();
  // Joins normal output and errors, so a message on either stream shows up as a difference.
  outcome.Console = machine.Console().Output + machine.Console().Errors;
  outcome.Files = run.FinalTree();
  // The fresh and the resumed run of a sequence share one sandbox. Without this step the files
  // saved by the first would be there when the second starts, and the comparison would mean
  // little.
  sandbox.Restore(outcome.Files);
  return outcome;
}

// Uses EXPECT throughout, so one call reports all the differences and not just the first. Planes,
// clipboard and edit buffer are compared with == inside EXPECT_TRUE, which gives a short message
// in place of a dump of their contents.
void ExpectSame(const Outcome& fresh, const Outcome& resumed) {
  EXPECT_EQ(resumed.KeysRead, fresh.KeysRead);
  EXPECT_TRUE(resumed.Planes == fresh.Planes) << "the screens differ";
  EXPECT_EQ(resumed.VideoMode, fresh.VideoMode);
  EXPECT_EQ(resumed.CurrentChar, fresh.CurrentChar);
  EXPECT_EQ(resumed.BrowseMode, fresh.BrowseMode);
  EXPECT_EQ(resumed.ActiveGrid, fresh.ActiveGrid);
  EXPECT_EQ(resumed.FontPath, fresh.FontPath);
  EXPECT_EQ(resumed.FontName, fresh.FontName);
  EXPECT_TRUE(resumed.Clipboard == fresh.Clipboard) << "the clipboards differ";
  EXPECT_TRUE(resumed.EditBuffer == fresh.EditBuffer) << "the edit buffers differ";
  EXPECT_EQ(resumed.LoadSaveCount, fresh.LoadSaveCount);
  EXPECT_EQ(resumed.FontUndoSteps, fresh.FontUndoSteps);
  EXPECT_EQ(resumed.FontRedoSteps, fresh.FontRedoSteps);
  EXPECT_EQ(resumed.EditingChar, fresh.EditingChar);
  EXPECT_EQ(resumed.BufferUndoSteps, fresh.BufferUndoSteps);
  EXPECT_EQ(resumed.Console, fresh.Console);
  EXPECT_EQ(resumed.Files, fresh.Files);
}

TEST(ResumedRunTest, EndsAsARunThatStartsTheProgramInFull) {
  // The order matters, because the resumed machine goes through the list from top to bottom. The
  // edit and recall case makes two steps, undoes both and redoes one, leaving one step each way;
  // the next case then presses undo and redo and must find nothing. Likewise the glyph editor is
  // left open with history just before the case that expects an empty one.
  const std::vector<Sequence> sequences = {
      {"no key at all", {}},
      {"moves, an edit accepted and a grid switch",
       {Extended(scan::kRight), Extended(scan::kDown), KeyPress{'e', 0}, KeyPress{key::kSpace, 0},
        Extended(scan::kRight), KeyPress{key::kTab, 0}, KeyPress{key::kSpace, 0}, kEnter}},
      {"copy and recall elsewhere",
       {KeyPress{'e', 0}, KeyPress{key::kSpace, 0}, kEnter, KeyPress{'c', 0}, Extended(scan::kLeft),
        Extended(scan::kUp), KeyPress{'r', 0}}},
      {"a save, then a load of what it wrote",
       Joined({{KeyPress{'e', 0}, KeyPress{'i', 0}, kEnter, KeyPress{'s', 0}, kClear},
               Typed("\\fonts\\saved"),
               {kEnter, KeyPress{'l', 0}, kClear},
               Typed("\\fonts\\saved"),
               {kEnter}})},
      {"a load that fails, browse mode off, a full view",
       Joined({{KeyPress{'l', 0}, kClear},
               Typed("missing"),
               {kEnter, KeyPress{'b', 0}, KeyPress{'v', 0}, KeyPress{key::kSpace, 0}}})},
      {"the editor left with Esc, then the program", {KeyPress{'e', 0}, kEsc, kEsc}},
      {"a prompt given up", {KeyPress{'s', 0}, KeyPress{'x', 0}, kEsc}},
      {"the default font loaded", {KeyPress{'l', 0}, kEnter, Extended(scan::kRight)}},
      {"an edit and a recall, undone and one redone",
       {KeyPress{'e', 0}, KeyPress{key::kSpace, 0}, kEnter, KeyPress{'c', 0},
        Extended(scan::kRight), KeyPress{'r', 0}, kUndo, kUndo, kRedo}},
      // The run before left steps to undo and redo; this one starts with none.
      {"undo and redo at the start", {kUndo, kRedo, kRedo}},
      {"undo and redo in the glyph editor, left open",
       {KeyPress{'e', 0}, KeyPress{key::kSpace, 0}, Extended(scan::kRight),
        KeyPress{key::kSpace, 0}, kUndo, kUndo, kRedo}},
      {"the editor's history starts empty", {KeyPress{'e', 0}, kUndo, KeyPress{'i', 0}, kEnter}},
  };

  // Declared before the machines that are built on it, so it outlives them.
  Sandbox sandbox(Sandbox::kInMemory);
  StartedMachine resumed(sandbox, StartedMachine::Start::Resumed);
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.Name);
    // Built anew for each sequence, so the expected outcome cannot carry anything over from an
    // earlier one.
    StartedMachine fresh(sandbox, StartedMachine::Start::EveryRun);
    const Outcome expected = RunOn(fresh, sandbox, sequence.Keys);
    // Read before the run, since even the first run leaves the machine able to resume and the
    // answer would then be true for every sequence.
    const bool resumes = resumed.Resumes();
    ExpectSame(expected, RunOn(resumed, sandbox, sequence.Keys));
    // Every run after the first resumes; the first keeps its first key.
    EXPECT_EQ(resumes, &sequence != &sequences.front());
    // Holds after the first sequence too, although that one feeds no key.
    EXPECT_TRUE(resumed.Resumes());
  }
}

// Types a short name over the offered one and looks at the path that results. Too few backspaces
// would leave the start of the old name in front of the new one, so the path would no longer be
// just "A.FNT" or "C.FNT".
TEST(ResumedRunTest, ClearingAFieldTakesAsManyBackspacesAsItHoldsCharacters) {
  Sandbox sandbox(Sandbox::kInMemory);
  StartedMachine machine(sandbox, StartedMachine::Start::Resumed);
  // The load prompt offers ORBALON.FNT at first, then the name last entered.
  const Outcome first =
      RunOn(machine, sandbox, Joined({{KeyPress{'l', 0}, kClear}, Typed("a"), {kEnter}}));
  EXPECT_EQ(first.FontPath, "A.FNT");
  // Clears two prompts in one run, with a different name entered in between, so the second clear
  // needs a length taken from the state at that point.
  const Outcome second = RunOn(machine, sandbox,
                               Joined({{KeyPress{'s', 0}, kClear},
                                       Typed("\\fonts\\b.fnt"),
                                       {kEnter, KeyPress{'l', 0}, kClear},
                                       Typed("c"),
                                       {kEnter}}));
  EXPECT_EQ(second.FontPath, "C.FNT");
  // The tree names files from the root of the drive, in upper case and with '/' between the parts.
  EXPECT_EQ(second.Files.count("FONTS/B.FNT"), 1u);
}

}  // namespace
}  // namespace kaldir
