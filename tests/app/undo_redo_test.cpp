// Ctrl+Z and Ctrl+Y on the main screen and in the glyph editor, driven through key scripts and
// checked against the screens and the font of scripts that reach the same place without them.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/font_undo.hpp"
#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "app/screen_checks.hpp"
#include "util/text_utils.hpp"
#include "vga/frame_conversion.hpp"

namespace kaldir {
namespace {

using testing::CellsShow;
using testing::EditorRun;
using testing::Fill;
using testing::GridsShow;
using testing::KeySequence;
using testing::PatternBytes;
using testing::TableCellShows;
using testing::TrueSizeShows;
using testing::WriteHostFile;

using Frame = std::vector<uint8_t>;

// The picture is copied out, one colour index per pixel with the lines end to end, so a frame
// taken before more keys are run keeps the old screen for comparison.
Frame FrameOf(const VgaAdapter& adapter) {
  Frame frame(kFramePixels);
  // The span has a fixed extent of kFramePixels, so the vector must already hold that many
  // elements, which is why it is sized and not just reserved.
  PlanesToIndices(adapter, std::span<uint8_t, kFramePixels>(frame.data(), kFramePixels));
  return frame;
}

::testing::AssertionResult SameFrames(const Frame& actual, const Frame& expected) {
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    if (actual[i] != expected[i]) {
      return ::testing::AssertionFailure()
             << "pixel (" << i % kFrameWidth << ", line " << i / kFrameWidth << ") is "
             << int(actual[i]) << ", expected " << int(expected[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether (x, screen line) lies in the glyph views, the character table or the code read-out:
// what an undo or redo on the main screen may redraw.
bool InViewsOrTable(int x, int line) {
  // The bounds below are in rows counted from 1, as in the screen checks, while a frame's lines
  // count from 0.
  const int row = line + 1;
  // Cells are 8 x 8 pixels: 146 to 241 is 96 pixels or 12 cells across, and 366 to 429 is 64
  // pixels or 8 cells down. The text grid is 20 by 16 cells by the same sum. These bounds must
  // follow the origins used in GridsShow.
  const bool headerGrid = x >= 146 && x <= 241 && row >= 366 && row <= 429;
  const bool textGrid = x >= 334 && x <= 493 && row >= 302 && row <= 429;
  // Three characters of 8 pixels, the code shown with the grids, as in "  2".
  const bool gridCode = x >= 426 && x <= 449 && row >= 230 && row <= 237;
  // This one box spans both true-size glyphs: the header glyph starts at x 535, and the text glyph
  // at 557 is 20 pixels wide and so ends at 576. The gap between them counts as part of the views.
  const bool trueSize = x >= 535 && x <= 576 && row >= 419 && row <= 434;
  // The table box is a little wider than the cell frames, which run from x 66 to 573 and from row
  // 96 to 177 by the sums in TableCellShows.
  const bool table = x >= 61 && x <= 579 && row >= 91 && row <= 179;
  const bool code = x >= 556 && x <= 579 && row >= 75 && row <= 82;
  return headerGrid || textGrid || gridCode || trueSize || table || code;
}

::testing::AssertionResult SameOutsideViewsAndTable(const Frame& actual, const Frame& expected) {
  // A difference inside the views or the table is let through whatever its colour, so a test that
  // uses this must check the contents of those areas separately.
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const int x = static_cast<int>(i % kFrameWidth);
    const int line = static_cast<int>(i / kFrameWidth);
    if (actual[i] != expected[i] && !InViewsOrTable(x, line)) {
      return ::testing::AssertionFailure() << "pixel (" << x << ", line " << line << ") is "
                                           << int(actual[i]) << ", was " << int(expected[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// A run of the program from the main loop's start over `keys`, on a patterned font; it stops
// where the keys run out, with the program waiting for the next one.
struct KeyedRun {
  explicit KeyedRun(const KeySequence& keys) {
    // The same size and seed give the same bytes, so a test can rebuild the starting font with
    // PatternBytes(kFontImageSize, 41) instead of saving a copy. The font has to be in place
    // before the main loop draws the glyph views from it.
    Run.SetImage(PatternBytes(kFontImageSize, 41));
    Run.Keys().Then(keys);
    Halted = Run.Halted(MainLoop);
  }

  // The run outlives the constructor, so its screen, font and state can be read afterwards and
  // more keys can be queued to go on from the same point.
  EditorRun Run;
  bool Halted = false;
};

// Each case plays two scripts on separate machines with the same starting font and expects them to
// end alike. The expected result is thus made by the program itself, and a new case needs only a
// second script that gets there without undo.
TEST(UndoRedoTest, ScriptsWithUndoAndRedoEndWhereScriptsWithoutThemEnd) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    KeySequence Same;  // keys without Ctrl+Z and Ctrl+Y that end on the same screen and font
  };
  // Both scripts must also end on the same selection or cursor. In "two steps undone, one redone"
  // the Recalls change characters 1 and 2; two undos take both back and the redo changes 1 again,
  // which leaves 1 selected. The second script therefore recalls at 1, moves on to 2 and returns.
  // In "an accepted edit that changes nothing" the one undo reaches past the edit and takes back
  // the Recall before it.
  const Case cases[] = {
      // The main screen: accepted edits, Recall.
      {"an accepted edit undone",
       KeySequence().Right(3).Type("e").Space().Right().Space().Enter().Undo(),
       KeySequence().Right(3)},
      {"an accepted edit undone and redone",
       KeySequence().Right(3).Type("e").Space().Tab().Space().Enter().Undo().Redo(),
       KeySequence().Right(3).Type("e").Space().Tab().Space().Enter()},
      {"Inverse and Wipe accepted, undone, redone, undone",
       KeySequence().Type("eI").Tab().Type("wI").Tab().Enter().Undo().Redo().Undo(), KeySequence()},
      {"a Recall undone", KeySequence().Right(5).Type("c").Right(70).Type("r").Undo(),
       KeySequence().Right(5).Type("c").Right(70)},
      {"a Recall undone and redone", KeySequence().Type("c").Right().Type("r").Undo().Redo(),
       KeySequence().Type("c").Right().Type("r")},
      {"a Recall undone with browse mode off", KeySequence().Type("c").Down().Type("br").Undo(),
       KeySequence().Type("c").Down().Type("b")},
      {"two steps undone, one redone",
       KeySequence().Type("c").Right().Type("r").Right().Type("r").Undo(2).Redo(),
       KeySequence().Type("c").Right().Type("r").Right().Left()},
      // The selection goes to the character whose glyphs came back.
      {"an undo takes the selection back", KeySequence().Type("e").Space().Enter().Right().Undo(),
       KeySequence().Right().Left()},
      {"a redo takes the selection back",
       KeySequence().Right(2).Type("e").Space().Enter().Undo().Down(3).Redo(),
       KeySequence().Right(2).Type("e").Space().Enter().Down(3).Up(3)},
      {"with browse mode off the views show the character undone",
       KeySequence().Type("be").Space().Enter().Right(7).Undo(),
       KeySequence().Type("b").Right(7).Left(7).Type("e").Esc()},
      {"a new change drops the steps undone",
       KeySequence().Type("e").Space().Enter().Undo().Type("e").Down().Space().Enter().Redo(),
       KeySequence().Type("e").Down().Space().Enter()},
      // The glyph editor.
      {"a toggle undone", KeySequence().Right(2).Type("e").Down().Space().Undo(),
       KeySequence().Right(2).Type("e").Down()},
      {"a toggle undone and redone", KeySequence().Type("e").Tab().Right(4).Space().Undo().Redo(),
       KeySequence().Type("e").Tab().Right(4).Space()},
      {"a toggle undone after the cursor moved on",
       KeySequence().Type("e").Right(3).Space().Down(2).Left().Undo(),
       KeySequence().Type("e").Right(3)},
      {"a toggle redone after the cursor moved on",
       KeySequence().Type("e").Space().Undo().Right(5).Redo(), KeySequence().Type("e").Space()},
      {"a toggle on the other grid", KeySequence().Type("e").Space().Tab().Undo(),
       KeySequence().Type("e").Tab()},
      {"a toggle on the other grid redone",
       KeySequence().Type("e").Tab().Space().Tab().Undo().Redo(),
       KeySequence().Type("e").Tab().Space().Tab()},
      {"Inverse, Wipe and Recall undone",
       KeySequence().Right(9).Type("c").Left(9).Type("eiwr").Undo(3),
       KeySequence().Right(9).Type("c").Left(9).Type("e")},
      {"Inverse, Wipe and Recall undone and two redone",
       KeySequence().Right(9).Type("c").Left(9).Type("e").Tab().Type("iwr").Undo(3).Redo(2),
       KeySequence().Right(9).Type("c").Left(9).Type("e").Tab().Type("iw")},
      {"an edit accepted after an undo stores what is left",
       KeySequence().Type("e").Space().Right().Space().Undo().Enter(),
       KeySequence().Type("e").Space().Enter()},
      {"Esc after undo and redo still throws the edit away",
       KeySequence().Type("e").Space().Undo().Redo().Space().Esc(), KeySequence()},
      {"a whole edit is one step on the main screen",
       KeySequence().Type("e").Space().Right().Type("i").Tab().Space().Tab().Enter().Undo(),
       KeySequence()},
      // Nothing to take back or make again: the keys are ignored.
      {"undo and redo at the start", KeySequence().Undo().Redo(2).Undo(), KeySequence()},
      {"undo past the first step", KeySequence().Type("e").Space().Enter().Undo(3), KeySequence()},
      {"redo past the last step", KeySequence().Type("e").Space().Enter().Undo().Redo(3),
       KeySequence().Type("e").Space().Enter()},
      {"an accepted edit that changes nothing is no step",
       KeySequence().Type("c").Right().Type("r").Type("e").Space().Space().Enter().Undo(),
       KeySequence().Type("c").Right()},
      {"a failed load is no step",
       KeySequence()
           .Type("c")
           .Right()
           .Type("r")
           .Type("l")
           .Backspace(11)
           .Type("NOFILE")
           .Enter()
           .Undo(),
       KeySequence().Type("c").Right().Type("l").Backspace(11).Type("NOFILE").Enter()},
      {"the editor's undo does not reach the main screen's steps",
       KeySequence().Type("e").Space().Enter().Type("e").Undo().Redo(),
       KeySequence().Type("e").Space().Enter().Type("e")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    KeyedRun run(c.Keys);
    KeyedRun same(c.Same);
    // A failed assertion here leaves the whole test, so the cases after it are not run.
    ASSERT_TRUE(run.Halted && same.Halted);
    EXPECT_TRUE(SameFrames(FrameOf(run.Run.Adapter()), FrameOf(same.Run.Adapter())));
    // The screen shows the font's glyphs only for the character in the views, since the table is
    // drawn with the built-in font. A wrong byte in another character would be seen only here.
    EXPECT_EQ(run.Run.ImageBytes(), same.Run.ImageBytes());
    const EditorState& state = run.Run.State();
    const EditorState& sameState = same.Run.State();
    EXPECT_EQ(state.CurrentChar, sameState.CurrentChar);
    EXPECT_EQ(state.BrowseMode, sameState.BrowseMode);
    // What Copy took does not have to show on the screen, yet the next Recall depends on it.
    EXPECT_EQ(state.Clipboard, sameState.Clipboard);
    EXPECT_EQ(state.ActiveGrid, sameState.ActiveGrid);
    EXPECT_EQ(state.EditingChar, sameState.EditingChar);
    // With no edit in progress the buffers need not agree, because one script may have opened the
    // editor and the other not, as where the second script is empty.
    if (state.EditingChar) {
      EXPECT_EQ(state.EditBuffer, sameState.EditBuffer);
    }
  }
}

// The edit is made on character 2 and the selection then moved away, so the undo has to bring back
// the glyphs, the selection and the views together.
TEST(UndoRedoTest, AnUndoRedrawsOnlyTheSelectionAndTheViews) {
  for (const bool browse : {true, false}) {
    SCOPED_TRACE(browse ? "browse mode on" : "browse mode off");
    KeySequence keys;
    if (!browse) keys.Type("b");
    // One pixel is toggled on each grid, so both glyphs of the pair change. The table has 32 codes
    // to a row, so three steps down from 2 select 2 + 3 * 32 = 98.
    keys.Right(2).Type("e").Space().Tab().Space().Enter().Down(3);
    KeyedRun run(keys);
    ASSERT_TRUE(run.Halted);
    const Frame before = FrameOf(run.Run.Adapter());
    const std::vector<uint8_t> edited = run.Run.ImageBytes();

    run.Run.Keys().Undo();
    // RunMainLoopKeys goes on with the font, history and screen that the first run left.
    ASSERT_TRUE(run.Run.Halted(RunMainLoopKeys));
    // This is a reference to the live screen, so the checks after the redo see the new picture,
    // while `before` stays as it was copied.
    const VgaAdapter& screen = run.Run.Adapter();
    const std::vector<uint8_t> original = PatternBytes(kFontImageSize, 41);
    EXPECT_EQ(run.Run.ImageBytes(), original);
    EXPECT_EQ(run.Run.State().CurrentChar, 2);
    // Character 2 must have gained the selection frame and 98 must have lost it; checking just one
    // would miss a frame left behind.
    EXPECT_TRUE(TableCellShows(screen, 2, 2));
    EXPECT_TRUE(TableCellShows(screen, 98, 2));
    EXPECT_TRUE(CellsShow(screen, 556, 75, "  2", 0, 3));
    EXPECT_TRUE(CellsShow(screen, 426, 230, "  2", 0, 3));
    const GlyphPair pair = GetGlyphPair(ConstFontImageBytes(original.data(), kFontImageSize), 2);
    EXPECT_TRUE(GridsShow(screen, pair));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, pair));
    // The checks above cover the views and the two cells; this one catches drawing that strays
    // anywhere else on the screen.
    EXPECT_TRUE(SameOutsideViewsAndTable(FrameOf(screen), before));

    run.Run.Keys().Redo();
    ASSERT_TRUE(run.Run.Halted(RunMainLoopKeys));
    EXPECT_EQ(run.Run.ImageBytes(), edited);
    // The pair is taken from the edited bytes, so the views must show the toggled pixels again and
    // not just be redrawn.
    const GlyphPair redone = GetGlyphPair(ConstFontImageBytes(edited.data(), kFontImageSize), 2);
    EXPECT_TRUE(GridsShow(screen, redone));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, redone));
  }
}

TEST(UndoRedoTest, AnUndoneLoadPutsTheWholeFontBackAndKeepsTheNames) {
  KeySequence keys;
  // Enter alone accepts the name the prompt offers, which is ORBALON.FNT while no font path is
  // set, so the file has to be written under that name before the run.
  keys.Right(3).Type("l").Enter();
  EditorRun run;
  const std::vector<uint8_t> original = PatternBytes(kFontImageSize, 41);
  const std::vector<uint8_t> file = PatternBytes(kFontImageSize, 99);
  WriteHostFile(run.ProgramFolder() / "ORBALON.FNT", file);
  run.SetImage(original);
  run.Keys().Then(keys);
  ASSERT_TRUE(run.Halted(MainLoop));
  // Without this check a failed load would go unnoticed: the font would still be the original, and
  // the comparison after the undo would pass with nothing undone.
  ASSERT_EQ(run.ImageBytes(), file);
  const Frame loaded = FrameOf(run.Adapter());

  run.Keys().Undo();
  ASSERT_TRUE(run.Halted(RunMainLoopKeys));
  EXPECT_EQ(run.ImageBytes(), original);
  EXPECT_EQ(run.State().CurrentChar, 3) << "a whole-font step leaves the selection";
  // The undo takes back the font's bytes only. The name, the path and the status message still
  // tell of the load.
  EXPECT_EQ(run.State().FontName.Str(), "ORBALON.FNT");
  EXPECT_EQ(run.State().FontPath.Str(), "ORBALON.FNT");
  const VgaAdapter& screen = run.Adapter();
  EXPECT_TRUE(CellsShow(screen, 184, 45, PadRight(Text("FontFile loaded"), 30).Str(), 0, 3));
  EXPECT_TRUE(CellsShow(screen, 222, 230, "ORBALON.FNT ", 0, 3));
  const GlyphPair pair = GetGlyphPair(ConstFontImageBytes(original.data(), kFontImageSize), 3);
  EXPECT_TRUE(GridsShow(screen, pair));
  EXPECT_TRUE(TrueSizeShows(screen, 535, 557, pair));
  EXPECT_TRUE(SameOutsideViewsAndTable(FrameOf(screen), loaded));

  run.Keys().Redo();
  ASSERT_TRUE(run.Halted(RunMainLoopKeys));
  EXPECT_EQ(run.ImageBytes(), file);
  EXPECT_TRUE(SameFrames(FrameOf(screen), loaded)) << "the redone load shows as the load did";
}

TEST(UndoRedoTest, TheFontHistoryKeepsTheLastThousandSteps) {
  EditorRun run;
  // Each accepted edit toggles pixel (0, 0) of character 0: 1,005 steps.
  KeySequence keys;
  // Each round opens the editor, toggles the pixel under the cursor and accepts, which makes one
  // step in the font's history.
  for (int i = 0; i < 1005; ++i) keys.Type("e").Space().Enter();
  run.Keys().Then(keys);
  ASSERT_TRUE(run.Halted(MainLoop));
  EXPECT_EQ(run.State().FontHistory.UndoSteps(), 1000u);
  // One undo more than the history holds; the extra key must be ignored.
  run.Keys().Undo(1001);
  ASSERT_TRUE(run.Halted(RunMainLoopKeys));
  // 1,005 toggles leave the pixel set; 1,000 undone leave it as after the fifth, set.
  EXPECT_EQ(run.State().FontHistory.UndoSteps(), 0u);
  // Pixel (0, 0) is the top bit of the first byte. An even number of undos leaves it as it was, so
  // the pixel alone cannot tell 1,000 undos from none, and the step counts are checked as well.
  EXPECT_EQ(run.ImageBytes()[0], 0x80);
  EXPECT_EQ(run.State().FontHistory.RedoSteps(), 1000u);
}

// The hooks for a program that keeps a copy of the unsaved font and brings it back.
TEST(UndoRedoTest, TheFontAsIfAcceptedTakesTheEditInProgress) {
  EditorRun run;
  run.SetImage(PatternBytes(kFontImageSize, 41));
  std::array<uint8_t, kFontImageSize> font{};
  ASSERT_TRUE(FontAsIfAccepted(run.State(), font));
  EXPECT_TRUE(std::equal(font.begin(), font.end(), run.ImageBytes().begin()));

  // There is no Enter, so the run stops with the edit of character 4 still open and its toggled
  // pixel only in the edit buffer.
  run.Keys().Right(4).Type("e").Space();
  ASSERT_TRUE(run.Halted(MainLoop));
  ASSERT_EQ(run.State().EditingChar, std::optional<uint8_t>(4));
  ASSERT_TRUE(FontAsIfAccepted(run.State(), font));
  std::vector<uint8_t> expected = PatternBytes(kFontImageSize, 41);
  // The expected font is the untouched pattern with the edit buffer put in as character 4, which
  // is what accepting the edit would store.
  PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), 4, run.State().EditBuffer);
  EXPECT_TRUE(std::equal(font.begin(), font.end(), expected.begin()));
  EXPECT_NE(expected, run.ImageBytes()) << "the font image itself is not touched";

  run.State().FontImage.Reset();
  EXPECT_FALSE(FontAsIfAccepted(run.State(), font)) << "no font once it is released";
}

TEST(UndoRedoTest, ARestoredFontIsOneStepThatUndoTakesBack) {
  EditorRun run;
  const std::vector<uint8_t> original = PatternBytes(kFontImageSize, 41);
  const std::vector<uint8_t> kept = PatternBytes(kFontImageSize, 7);
  run.SetImage(original);
  run.Keys().Right(6);
  ASSERT_TRUE(run.Halted(MainLoop));

  // The call is made directly between two runs, while the main loop waits for a key; no key stands
  // for it.
  ASSERT_TRUE(RestoreFont(run.Ed(), ConstFontImageBytes(kept.data(), kFontImageSize)));
  EXPECT_EQ(run.ImageBytes(), kept);
  EXPECT_EQ(run.State().CurrentChar, 6);
  EXPECT_EQ(run.State().LoadSaveCount, 0u) << "a restored font is not saved";
  const GlyphPair pair = GetGlyphPair(ConstFontImageBytes(kept.data(), kFontImageSize), 6);
  EXPECT_TRUE(GridsShow(run.Adapter(), pair));
  EXPECT_TRUE(TrueSizeShows(run.Adapter(), 535, 557, pair));

  run.Keys().Undo();
  ASSERT_TRUE(run.Halted(RunMainLoopKeys));
  // A single undo brings back every byte, so the restore went into the history as one whole-font
  // step.
  EXPECT_EQ(run.ImageBytes(), original);

  // Not while the glyph editor runs: its edit would be lost.
  run.Keys().Type("e");
  ASSERT_TRUE(run.Halted(RunMainLoopKeys));
  // A refusal must leave the font as it was, which the next check confirms.
  EXPECT_FALSE(RestoreFont(run.Ed(), ConstFontImageBytes(kept.data(), kFontImageSize)));
  EXPECT_EQ(run.ImageBytes(), original);
}

}  // namespace
}  // namespace kaldir
