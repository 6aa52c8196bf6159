/*
 * Feeds scripted key presses to the main loop and compares what is left afterwards: the editor's
 * state, the font image and the pixels of the VGA screen. A test puts a font into an EditorRun and
 * calls RunLoop, which adds the Esc that ends the loop, so the checks see only the final picture.
 * Expected glyphs are cut from the raw image by PairOf. Many checks rest on one rule: the table
 * follows the selection at once, while the grids and the View box follow it only in browse mode or
 * after a command that redraws them.
 */
#include "app/main_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/load_save_fixture.hpp"
#include "app/screen_checks.hpp"
#include "util/text_utils.hpp"

namespace kaldir {
namespace {

using testing::AreaIs;
using testing::CellsShow;
using testing::CountColour;
using testing::EditorRun;
using testing::GridsShow;
using testing::InkPixels;
using testing::KeySequence;
using testing::PatternBytes;
using testing::ReadHostBytes;
using testing::Snapshot;
using testing::TableCellShows;
using testing::TrueSizeShows;
using testing::WriteHostFile;

// Runs the main loop over the keys followed by Esc; false when it did not end with Esc.
bool RunLoop(EditorRun& run, KeySequence keys) {
  // The sequence was passed by value, so this Esc is not added to the caller's own copy in the
  // table of cases.
  keys.Esc();
  run.Keys().Then(keys);
  // Halted runs the loop, so it has to stand before the look at the remaining keys. Keys left over
  // mean that an earlier Esc ended the loop too soon, for instance one meant for a mode that was
  // never entered.
  return !run.Halted(MainLoop) && run.Keys().Keys.empty();
}

// The screen shows a code in three cells, so that a short one also covers the digits of a longer
// one before it: 5 becomes two blanks and a 5.
std::string Code3(int code) { return PadLeft(IntToStr(code), 3).Str(); }

GlyphPair PairOf(const std::vector<uint8_t>& image, uint8_t code) {
  return GetGlyphPair(ConstFontImageBytes(image.data(), kFontImageSize), code);
}

TEST(MainLoopTest, ArrowsMoveTheSelectionModulo256) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    uint8_t Previous;
    uint8_t Expected;
  };
  // A table row holds 32 codes, so Up and Down move by 32 and the result wraps at 256: 5 - 32 =
  // -27 gives 229. The walk goes from 0 - 96 to 160, then to 158, then by 288 to 446, which is
  // 190, and ends at 190 + 40 = 230.
  const Case cases[] = {
      {"Up from 5", KeySequence().Right(5).Up(), 5, 229},
      {"Up from 3", KeySequence().Right(3).Up(), 3, 227},
      {"Down from 250", KeySequence().Left(6).Down(), 250, 26},
      {"Down from 0", KeySequence().Down(), 0, 32},
      {"Left from 0", KeySequence().Left(), 0, 255},
      {"Right from 255", KeySequence().Left().Right(), 255, 0},
      {"Right from 31", KeySequence().Right(31).Right(), 31, 32},
      {"Left from 32", KeySequence().Down().Left(), 32, 31},
      {"a walk round the table", KeySequence().Up(3).Left(2).Down(9).Right(40), 229, 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    run.SetImage(PatternBytes(kFontImageSize, 11));
    ASSERT_TRUE(RunLoop(run, c.Keys));
    EXPECT_EQ(run.State().CurrentChar, c.Expected);
    const VgaAdapter& screen = run.Adapter();
    EXPECT_TRUE(TableCellShows(screen, c.Expected, c.Expected));
    if (c.Previous != c.Expected) {
      EXPECT_TRUE(TableCellShows(screen, c.Previous, c.Expected));
    }
    EXPECT_TRUE(CellsShow(screen, 556, 75, Code3(c.Expected), 0, 3));
    // Only one frame and one character are light red inside the table.
    EXPECT_EQ(CountColour(screen, 61, 91, 579, 179, 12), 44 + InkPixels(c.Expected));
    // In browse mode the views follow.
    EXPECT_TRUE(CellsShow(screen, 426, 230, Code3(c.Expected), 0, 3));
    const GlyphPair shown = PairOf(run.ImageBytes(), c.Expected);
    EXPECT_TRUE(GridsShow(screen, shown));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, shown));
  }
}

TEST(MainLoopTest, KeysOutsideTheTableChangeNothing) {
  const auto image = PatternBytes(kFontImageSize, 5);
  EditorRun baseline;
  baseline.SetImage(image);
  ASSERT_TRUE(RunLoop(baseline, KeySequence()));

  // Ins, Del and keypad 5 have the scan codes of R, S and L; H is the Up arrow's scan code.
  EditorRun run;
  run.SetImage(image);
  // K and P match the scan codes of Left and Down (75 and 80) in the same way. A loop that
  // confused characters with extended keys would move the selection here.
  ASSERT_TRUE(RunLoop(run, KeySequence()
                               .Extended(scan::kF1)
                               .Extended(scan::kIns)
                               .Extended(scan::kDel)
                               .Extended(76)
                               .Extended(scan::kHome)
                               .Type("xHzKAP")
                               .Tab()
                               .Space()
                               .Enter()
                               .Char(8)
                               .Char(255)));
  EXPECT_EQ(run.State().CurrentChar, 0);
  EXPECT_TRUE(run.State().BrowseMode);
  EXPECT_EQ(run.State().Clipboard, GlyphPair{});
  EXPECT_EQ(run.ImageBytes(), image);
  EXPECT_TRUE(run.State().FontPath.Empty());
  // Comparing the whole screen with that of a run given only Esc also catches stray drawing in
  // places no other check looks at.
  EXPECT_TRUE(Snapshot(run.Adapter()) == Snapshot(baseline.Adapter()));
}

TEST(MainLoopTest, BrowseModeDecidesWhetherTheViewsFollow) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    std::string BrowseText;
    uint8_t TableCode;
    uint8_t GridCode;    // the code beside the grids' ASCII: label
    uint8_t ShownGlyph;  // the code whose stored glyphs the grids and View box show
  };
  // In the third row the move leaves the views on code 0, and the second b has to bring them to
  // code 1. Typing c and r on code 1 puts the same glyphs back, so only the redraw can be seen. In
  // the last row the first Esc leaves the grids and RunLoop's own ends the loop.
  const Case cases[] = {
      {"B switches off", KeySequence().Type("b"), "Off", 0, 0, 0},
      {"a move with browse off leaves the views", KeySequence().Type("B").Right(), "Off", 1, 0, 0},
      {"B again switches on and redraws", KeySequence().Type("b").Right().Type("b"), "On ", 1, 1,
       1},
      {"Recall redraws with browse off", KeySequence().Type("b").Right().Type("cr"), "Off", 1, 1,
       1},
      {"E draws the grids with browse off", KeySequence().Type("b").Right().Type("e").Esc(), "Off",
       1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    // In an otherwise empty font each of the two codes gets one header and one text pixel, in
    // different places, so the views cannot be mistaken for each other. A text row takes three
    // bytes: + 45 is 15 * 3, the start of row 15, and 0x10 in the third byte is pixel 16 + 3 = 19.
    auto image = std::vector<uint8_t>(kFontImageSize, 0);
    image[HeaderGlyphOffset(0)] = 0x80;      // code 0: header pixel (0, 0)
    image[TextGlyphOffset(0) + 2] = 0x10;    // code 0: text pixel (19, 0)
    image[HeaderGlyphOffset(1) + 1] = 0x10;  // code 1: header pixel (11, 0)
    image[TextGlyphOffset(1) + 45] = 0x80;   // code 1: text pixel (0, 15)
    run.SetImage(image);
    ASSERT_TRUE(RunLoop(run, c.Keys));
    const VgaAdapter& screen = run.Adapter();
    EXPECT_EQ(run.State().BrowseMode, c.BrowseText == "On ");
    EXPECT_TRUE(CellsShow(screen, 252, 75, c.BrowseText, 0, 3));
    EXPECT_TRUE(CellsShow(screen, 556, 75, Code3(c.TableCode), 0, 3));
    EXPECT_TRUE(CellsShow(screen, 426, 230, Code3(c.GridCode), 0, 3));
    const GlyphPair shown = PairOf(run.ImageBytes(), c.ShownGlyph);
    EXPECT_TRUE(GridsShow(screen, shown));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, shown));
  }
}

TEST(MainLoopTest, CopyFillsTheClipboardAndRecallOnlyTheCurrentCharacter) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    uint8_t Source;  // the code copied
    uint8_t Target;  // the code recalled into, or the source when there is no recall
    bool Recalled;
  };
  // Going left 66 times from 65 gives -1, which wraps to 255. In the last row code 0 is recalled
  // into 0 + 32 = 32, and the views must show it although browse is off.
  const Case cases[] = {
      {"copy only", KeySequence().Right(65).Type("C"), 65, 65, false},
      {"copy, move, recall", KeySequence().Right(65).Type("c").Left(66).Type("R"), 65, 255, true},
      {"recall with browse off", KeySequence().Type("c").Type("b").Down().Type("r"), 0, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    const auto before = PatternBytes(kFontImageSize, 29);
    run.SetImage(before);
    ASSERT_TRUE(RunLoop(run, c.Keys));
    // Read from the image as it was before the keys, so a copy that damaged its own source would
    // be noticed.
    const GlyphPair copied = PairOf(before, c.Source);
    EXPECT_EQ(run.State().Clipboard, copied);
    EXPECT_TRUE(TrueSizeShows(run.Adapter(), 63, 85, copied));

    auto expected = before;
    if (c.Recalled) {
      PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), c.Target, copied);
      EXPECT_TRUE(GridsShow(run.Adapter(), copied));
      EXPECT_TRUE(TrueSizeShows(run.Adapter(), 535, 557, copied));
      EXPECT_TRUE(CellsShow(run.Adapter(), 426, 230, Code3(c.Target), 0, 3));
    }
    const auto after = run.ImageBytes();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < kFontImageSize; ++i) changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(after, expected);
    // A character takes 64 bytes: 8 header rows of 2 and 16 text rows of 3. Fewer may change,
    // because a recalled byte can equal the one it replaces.
    EXPECT_LE(changed, 64u);
  }
}

TEST(MainLoopTest, LoadAndSaveKeys) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    bool Loads;         // the font image ends as the file ORBALON.FNT
    bool ViewsShown;    // the views show code 5 afterwards; otherwise the grids are blank
    const char* Saved;  // a file the image is saved to, or null
  };
  // Enter with nothing typed loads ORBALON.FNT. The save is given only "out" after the S, so the
  // capitals and the extension of OUT.FNT come from the editor.
  const Case cases[] = {
      {"L loads and the views follow", KeySequence().Right(5).Type("l").Enter(), true, true,
       nullptr},
      {"L with browse off leaves the grids blank", KeySequence().Right(5).Type("bL").Enter(), true,
       false, nullptr},
      {"S saves and leaves the views", KeySequence().Right(5).Type("sout").Enter(), false, true,
       "OUT.FNT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    const auto image = PatternBytes(kFontImageSize, 41);
    const auto file = PatternBytes(kFontImageSize, 90);
    run.SetImage(image);
    WriteHostFile(run.ProgramFolder() / "ORBALON.FNT", file);
    ASSERT_TRUE(RunLoop(run, c.Keys));

    const auto& expected = c.Loads ? file : image;
    EXPECT_EQ(run.ImageBytes(), expected);
    if (c.Saved != nullptr) {
      EXPECT_EQ(ReadHostBytes(run.ProgramFolder() / c.Saved), image);
    }
    const VgaAdapter& screen = run.Adapter();
    if (c.ViewsShown) {
      EXPECT_TRUE(GridsShow(screen, PairOf(expected, 5)));
      EXPECT_TRUE(TrueSizeShows(screen, 535, 557, PairOf(expected, 5)));
      EXPECT_TRUE(CellsShow(screen, 426, 230, "  5", 0, 3));
    } else {
      // Colour 0 means that the grid was not filled at all. A grid showing an empty glyph would be
      // colour 3, so the two cases cannot be confused.
      EXPECT_TRUE(AreaIs(screen, 146, 366, 241, 429, 0));
      EXPECT_TRUE(AreaIs(screen, 334, 302, 493, 429, 0));
    }
    // The keys are back with the table.
    EXPECT_TRUE(AreaIs(screen, 60, 90, 580, 90, 12));
    EXPECT_TRUE(TableCellShows(screen, 5, 5));
  }
}

TEST(MainLoopTest, FullFontViewRebuildsTheMainScreenWithCurrentValues) {
  struct Case {
    const char* Name;
    bool BrowseOn;
  };
  const Case cases[] = {{"browse on", true}, {"browse off", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    run.SetImage(PatternBytes(kFontImageSize, 3));
    // Set by hand, with no file behind them, because the rebuilt screen only has to print both
    // texts.
    run.State().FontPath = "FONTS\\MY.FNT";
    run.State().FontName = "MY.FNT";
    KeySequence keys;
    keys.Right(3);
    if (!c.BrowseOn) keys.Type("b");
    // The v opens the full font view and the q closes it, so that RunLoop's Esc reaches the main
    // loop and not the view.
    keys.Type("v").Type("q");
    ASSERT_TRUE(RunLoop(run, keys));
    const VgaAdapter& screen = run.Adapter();
    EXPECT_EQ(run.State().CurrentChar, 3);
    EXPECT_TRUE(TableCellShows(screen, 3, 3));
    EXPECT_TRUE(TableCellShows(screen, 0, 3));
    EXPECT_TRUE(CellsShow(screen, 556, 75, "  3", 0, 3));
    EXPECT_TRUE(CellsShow(screen, 252, 75, c.BrowseOn ? "On " : "Off", 0, 3));
    EXPECT_TRUE(CellsShow(screen, 184, 60, "FONTS\\MY.FNT", 0, 3));
    EXPECT_TRUE(CellsShow(screen, 222, 230, "MY.FNT", 0, 3));
    EXPECT_TRUE(CellsShow(screen, 60, 60, "L", 0, 14));
    EXPECT_TRUE(AreaIs(screen, 60, 90, 580, 90, 12));
    if (c.BrowseOn) {
      const GlyphPair shown = PairOf(run.ImageBytes(), 3);
      EXPECT_TRUE(GridsShow(screen, shown));
      EXPECT_TRUE(TrueSizeShows(screen, 535, 557, shown));
      EXPECT_TRUE(CellsShow(screen, 426, 230, "  3", 0, 3));
    } else {
      // Nothing redraws the views: the grid areas and the View box stay empty.
      EXPECT_TRUE(AreaIs(screen, 146, 366, 241, 429, 0));
      EXPECT_TRUE(AreaIs(screen, 334, 302, 493, 429, 0));
      EXPECT_TRUE(AreaIs(screen, 426, 230, 449, 237, 0));
      EXPECT_TRUE(AreaIs(screen, 535, 419, 576, 434, 0));
    }
  }
}

}  // namespace
}  // namespace kaldir
