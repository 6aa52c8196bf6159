/*
 * Keys go through MainLoop into the glyph editor, and the outcome is read from the font image, the
 * Clipboard, the editor state and the screen. The first test closes the editor in each case and
 * lets a final Esc end the loop, so it sees what was stored and how the main screen looks
 * afterwards. The other two let the keys run out while the editor is open, which keeps the cursor
 * ring, the active frame and the unsaved EditBuffer available for checking. With, Patterned and
 * InverseOfBlank build the glyph pairs that the results are compared with.
 */
#include "app/glyph_editor.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "app/screen_checks.hpp"

namespace kaldir {
namespace {

using testing::AreaIs;
using testing::CountColour;
using testing::EditorRun;
using testing::GridsShow;
using testing::KeySequence;
using testing::PatternBytes;
using testing::TrueSizeShows;

using ByteChanges = std::initializer_list<std::pair<int, uint8_t>>;

// Works on its own copy of the pair, so one blank or pattern can serve many cases. Each change
// replaces the whole byte, undrawn bits included. It does not merge with what was there.
GlyphPair With(GlyphPair pair, ByteChanges header, ByteChanges text = {}) {
  for (const auto& [index, value] : header) pair.Header.Bytes[index] = value;
  for (const auto& [index, value] : text) pair.Text.Bytes[index] = value;
  return pair;
}

// Fills each byte with a wrapping linear sequence, so neighbouring bytes differ and undrawn bits
// are often set. With seed 3, header byte 1 is 37 + 3 = 40 = 0x28, whose low 8 lies in the undrawn
// half. Storing or inverting code that disturbed those bits would fail the comparison.
GlyphPair Patterned(uint8_t seed) {
  GlyphPair pair;
  for (std::size_t i = 0; i < kHeaderGlyphSize; ++i) {
    pair.Header.Bytes[i] = static_cast<uint8_t>(i * 37 + seed);
  }
  for (std::size_t i = 0; i < kTextGlyphSize; ++i) {
    pair.Text.Bytes[i] = static_cast<uint8_t>(i * 53 + seed);
  }
  return pair;
}

// Builds what inverting a blank glyph should give: 12 or 20 set pixels on each line, with the four
// undrawn bits still 0. A false flag stops its loop at once and leaves that glyph blank.
GlyphPair InverseOfBlank(bool header, bool text) {
  GlyphPair pair;
  for (int y = 0; y < 8 && header; ++y) {
    pair.Header.Bytes[2 * y] = 0xFF;
    pair.Header.Bytes[2 * y + 1] = 0xF0;
  }
  for (int y = 0; y < 16 && text; ++y) {
    pair.Text.Bytes[3 * y] = 0xFF;
    pair.Text.Bytes[3 * y + 1] = 0xFF;
    pair.Text.Bytes[3 * y + 2] = 0xF0;
  }
  return pair;
}

// Differs from 0, the selection at the start, so the test also shows that the editor works on the
// selected code.
constexpr uint8_t kEditedCode = 9;

// Each case runs one whole visit to the editor and then compares the complete image, the Clipboard
// and the screen, so side effects outside the edited glyph are caught too.
TEST(GlyphEditorTest, EnterStoresTheEditAndEscThrowsItAway) {
  struct Case {
    const char* Name;
    GlyphPair Initial;
    KeySequence Keys;  // the keys inside the editor, its closing key included
    GlyphPair Stored;
    bool Copied;  // the Clipboard then holds ClipboardAfter
    GlyphPair ClipboardAfter;
  };
  const GlyphPair blank;
  const GlyphPair pattern = Patterned(3);
  const GlyphPair clip = Patterned(101);
  // Pixel (x, y) is bit 0x80 >> (x % 8) of byte 2 * y + x / 8 in a header glyph and of byte 3 * y
  // + x / 8 in a text glyph. Header (5, 3) is therefore byte 6, mask 0x04, header (11, 0) is byte
  // 1, mask 0x10, and text (0, 15) is byte 45, mask 0x80. Most movement cases mark the final cell
  // with Space, as the stored bit is then the proof of where the cursor stood. Copy acts at once
  // and outlives Esc, while Recall changes just the edit until Enter.
  const Case cases[] = {
      {"Space toggles header pixel (0, 0)",
       blank,
       KeySequence().Space().Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"Right from column 11 wraps to column 0",
       blank,
       KeySequence().Right(12).Space().Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"Left from column 0 lands on column 11",
       blank,
       KeySequence().Left().Space().Enter(),
       With(blank, {{1, 0x10}}),
       false,
       {}},
      {"Up from row 0 lands on row 7",
       blank,
       KeySequence().Up().Space().Enter(),
       With(blank, {{14, 0x80}}),
       false,
       {}},
      {"Down from row 7 wraps to row 0",
       blank,
       KeySequence().Down(8).Space().Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"pixel (5, 3)",
       blank,
       KeySequence().Right(5).Down(3).Space().Enter(),
       With(blank, {{6, 0x04}}),
       false,
       {}},
      {"text grid: Left from column 0 lands on column 19",
       blank,
       KeySequence().Tab().Left().Space().Enter(),
       With(blank, {}, {{2, 0x10}}),
       false,
       {}},
      {"text grid: Right from column 19 wraps to column 0",
       blank,
       KeySequence().Tab().Left().Right().Space().Enter(),
       With(blank, {}, {{0, 0x80}}),
       false,
       {}},
      {"text grid: Up from row 0 lands on row 15",
       blank,
       KeySequence().Tab().Up().Space().Enter(),
       With(blank, {}, {{45, 0x80}}),
       false,
       {}},
      {"text grid: Down from row 15 wraps to row 0",
       blank,
       KeySequence().Tab().Up().Down().Space().Enter(),
       With(blank, {}, {{0, 0x80}}),
       false,
       {}},
      {"Tab back starts at header (0, 0), not where it was",
       blank,
       KeySequence().Right(5).Down(3).Tab().Tab().Space().Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"edits in both grids are stored",
       blank,
       KeySequence().Space().Tab().Right(8).Space().Enter(),
       With(blank, {{0, 0x80}}, {{1, 0x80}}),
       false,
       {}},
      {"Esc after edits stores nothing",
       pattern,
       KeySequence().Space().Type("i").Tab().Type("w").Esc(),
       pattern,
       false,
       {}},
      {"toggling twice restores, undrawn bits kept",
       pattern,
       KeySequence().Right(3).Space().Space().Enter(),
       pattern,
       false,
       {}},
      {"Inverse of a blank header glyph",
       blank,
       KeySequence().Type("i").Enter(),
       InverseOfBlank(true, false),
       false,
       {}},
      {"Inverse of a blank text glyph",
       blank,
       KeySequence().Tab().Type("I").Enter(),
       InverseOfBlank(false, true),
       false,
       {}},
      {"Inverse twice restores the glyph",
       pattern,
       KeySequence().Type("iI").Enter(),
       pattern,
       false,
       {}},
      {"Wipe of the header leaves the text glyph",
       pattern,
       KeySequence().Type("w").Enter(),
       GlyphPair{HeaderGlyph{}, pattern.Text},
       false,
       {}},
      {"Wipe of the text leaves the header glyph",
       pattern,
       KeySequence().Tab().Type("W").Enter(),
       GlyphPair{pattern.Header, TextGlyph{}},
       false,
       {}},
      {"letters with arrow scan codes do not move",
       blank,
       KeySequence().Type("HPKM").Space().Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"main screen letters and other keys are ignored",
       blank,
       KeySequence()
           .Type("LSVEBx")
           .Extended(scan::kF1)
           .Extended(scan::kHome)
           .Char(8)
           .Space()
           .Enter(),
       With(blank, {{0, 0x80}}),
       false,
       {}},
      {"Copy with the text grid active copies both glyphs", pattern,
       KeySequence().Tab().Type("c").Esc(), pattern, true, pattern},
      {"a Copy stays after Esc", blank, KeySequence().Space().Type("C").Esc(), blank, true,
       With(blank, {{0, 0x80}})},
      {"Recall then Esc stores nothing",
       pattern,
       KeySequence().Type("r").Esc(),
       pattern,
       false,
       {}},
      {"Recall then Enter stores both clipboard glyphs",
       pattern,
       KeySequence().Type("R").Enter(),
       clip,
       false,
       {}},
      {"Recall then a toggle",
       blank,
       KeySequence().Type("r").Space().Enter(),
       With(clip, {{0, static_cast<uint8_t>(clip.Header.Bytes[0] ^ 0x80)}}),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    // Patterned bytes surround the edited glyphs, so a write to a neighbouring code would alter
    // the image and be noticed.
    auto image = PatternBytes(kFontImageSize, 77);
    PutGlyphPair(FontImageBytes(image.data(), kFontImageSize), kEditedCode, c.Initial);
    run.SetImage(image);
    // A known Clipboard, different from each Initial, gives Recall a recognisable source and makes
    // an unwanted Copy visible.
    run.State().Clipboard = clip;

    KeySequence keys;
    // Nine Rights move the table selection from 0 to 9 before e opens the editor.
    keys.Right(kEditedCode).Type("e");
    keys.Then(c.Keys);
    // c.Keys has already closed the editor, so this Esc ends the main loop. Had the editor still
    // been open, it would take the Esc and the loop would halt for lack of keys.
    keys.Esc();
    run.Keys().Then(keys);
    ASSERT_FALSE(run.Halted(MainLoop));
    ASSERT_TRUE(run.Keys().Keys.empty());

    // The expectation starts from the image as loaded and replaces just the glyphs of the edited
    // code. Every other byte has to match.
    auto expected = image;
    PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), kEditedCode, c.Stored);
    EXPECT_EQ(run.ImageBytes(), expected);
    EXPECT_EQ(run.State().Clipboard, c.Copied ? c.ClipboardAfter : clip);

    // Leaving shows the stored glyphs without a cursor, and gives the keys back to the table.
    const VgaAdapter& screen = run.Adapter();
    EXPECT_TRUE(GridsShow(screen, c.Stored));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, c.Stored));
    if (c.Copied) {
      EXPECT_TRUE(TrueSizeShows(screen, 63, 85, c.ClipboardAfter));
    }
    // A frame is probed on an inner and an outer line. Inactive means grey 7 inside and black 0
    // outside, active means 12 on both. Here both grids are inactive and the table is active
    // again.
    EXPECT_TRUE(AreaIs(screen, 136, 356, 252, 356, 7));
    EXPECT_TRUE(AreaIs(screen, 133, 353, 255, 353, 0));
    EXPECT_TRUE(AreaIs(screen, 324, 292, 504, 292, 7));
    EXPECT_TRUE(AreaIs(screen, 321, 289, 507, 289, 0));
    EXPECT_TRUE(AreaIs(screen, 60, 90, 580, 90, 12));
    EXPECT_TRUE(AreaIs(screen, 57, 87, 583, 87, 12));
  }
}

// The ring of radius 2 about (x, row): twelve points in the ring colour, and the centre and
// its diagonal neighbours in the cell's colour.
::testing::AssertionResult RingAt(const VgaAdapter& screen, int x, int row, uint8_t ringColour,
                                  uint8_t cellColour) {
  const std::pair<int, int> ring[] = {{2, 0},  {-2, 0},  {0, 2}, {0, -2}, {1, 2},  {-1, 2},
                                      {1, -2}, {-1, -2}, {2, 1}, {2, -1}, {-2, 1}, {-2, -1}};
  const std::pair<int, int> inside[] = {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& [dx, dy] : ring) {
    // Rows count from 1 and PixelColour's second coordinate from 0, hence the - 1.
    const uint8_t pixel = screen.PixelColour(x + dx, row + dy - 1);
    if (pixel != ringColour) {
      return ::testing::AssertionFailure()
             << "ring point (" << dx << ", " << dy << ") is " << int(pixel);
    }
  }
  for (const auto& [dx, dy] : inside) {
    const uint8_t pixel = screen.PixelColour(x + dx, row + dy - 1);
    if (pixel != cellColour) {
      return ::testing::AssertionFailure()
             << "inside point (" << dx << ", " << dy << ") is " << int(pixel);
    }
  }
  return ::testing::AssertionSuccess();
}

// Each run stops with the editor waiting for a key, since leaving it would remove the ring and
// give the active frame back to the table.
TEST(GlyphEditorTest, CursorRingAndFramesWhileEditing) {
  struct Case {
    const char* Name;
    GlyphPair Initial;  // code 0's glyphs
    KeySequence Keys;   // the keys run out inside the editor
    int RingX;
    int RingRow;
    uint8_t RingColour;
    uint8_t CellColour;
    bool TextActive;
    int BlackInGrids;  // pixels of colour 0 over both grid areas
  };
  const GlyphPair blank;
  // Cells are 8 x 8 pixels and the ring's centre lies 4 pixels in from the cell's left and top
  // edges. The header grid starts at (146, 366), so pixel (1, 0) has its centre at 146 + 8 + 4 =
  // 158, row 370. The text grid starts at (334, 302), so (19, 15) gives (490, 426). On a clear
  // cell the ring is the sole black, 12 pixels. On an ink cell it turns cyan and cuts 12 out of 64
  // black pixels, leaving 52.
  const Case cases[] = {
      {"on entry at header pixel (0, 0)", blank, KeySequence().Type("e"), 150, 370, 0, 3, false,
       12},
      {"the next call starts in the grid last active", blank,
       KeySequence().Type("e").Tab().Enter().Type("E"), 338, 306, 0, 3, true, 12},
      {"a toggled cell turns black under a cyan ring", blank, KeySequence().Type("e").Space(), 150,
       370, 3, 0, false, 64 - 12},
      {"a move repaints the old cell", blank, KeySequence().Type("e").Right(), 158, 370, 0, 3,
       false, 12},
      {"on an ink cell the ring is cyan", With(blank, {{0, 0x40}}), KeySequence().Type("e").Right(),
       158, 370, 3, 0, false, 64 - 12},
      {"Tab leaves no cursor in the old grid", blank, KeySequence().Type("e").Right(3).Tab(), 338,
       306, 0, 3, true, 12},
      {"text grid wrap to the last row and column", blank,
       KeySequence().Type("e").Tab().Up().Left(), 338 + 8 * 19, 306 + 8 * 15, 0, 3, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    // A blank image keeps the other cells of both grids cyan, which makes the black count below
    // exact.
    auto image = std::vector<uint8_t>(kFontImageSize, 0);
    PutGlyphPair(FontImageBytes(image.data(), kFontImageSize), 0, c.Initial);
    run.SetImage(image);
    run.Keys().Then(c.Keys);
    ASSERT_TRUE(run.Halted(MainLoop));

    const VgaAdapter& screen = run.Adapter();
    EXPECT_TRUE(RingAt(screen, c.RingX, c.RingRow, c.RingColour, c.CellColour));
    // Counting over both grids finds a ring left behind, after a move or in the grid that Tab
    // left, which a check at the new position alone would miss.
    EXPECT_EQ(
        CountColour(screen, 146, 366, 241, 429, 0) + CountColour(screen, 334, 302, 493, 429, 0),
        c.BlackInGrids);
    // The table frame is inactive; only the active grid has the light-red double frame.
    EXPECT_TRUE(AreaIs(screen, 60, 90, 580, 90, 7));
    EXPECT_TRUE(AreaIs(screen, 57, 87, 583, 87, 0));
    // Exactly one grid is active, so the header colours here and the text colours below are
    // opposites.
    const uint8_t headerInner = c.TextActive ? 7 : 12;
    const uint8_t headerOuter = c.TextActive ? 0 : 12;
    EXPECT_TRUE(AreaIs(screen, 136, 356, 252, 356, headerInner));
    EXPECT_TRUE(AreaIs(screen, 133, 353, 255, 353, headerOuter));
    EXPECT_TRUE(AreaIs(screen, 324, 292, 504, 292, c.TextActive ? 12 : 7));
    EXPECT_TRUE(AreaIs(screen, 321, 289, 507, 289, c.TextActive ? 12 : 0));
    EXPECT_EQ(run.State().ActiveGrid, c.TextActive ? Grid::Text : Grid::Header);
  }
}

TEST(GlyphEditorTest, SpaceRefreshesTheTrueSizeView) {
  EditorRun run;
  run.SetImage(std::vector<uint8_t>(kFontImageSize, 0));
  KeySequence keys;
  // The header cursor goes to column 11 and the text cursor wraps from column 0 to 19, the last
  // drawn column of each. The keys end without Enter, so the edit exists in EditBuffer but is not
  // yet stored.
  keys.Type("e").Right(11).Space().Tab().Left().Space();
  run.Keys().Then(keys);
  ASSERT_TRUE(run.Halted(MainLoop));
  // Both pixels are the lowest drawn bit of their line, 0x80 >> 3 = 0x10, in header byte 1 and
  // text byte 2.
  const GlyphPair edited = With(GlyphPair{}, {{1, 0x10}}, {{2, 0x10}});
  EXPECT_EQ(run.State().EditBuffer, edited);
  EXPECT_TRUE(TrueSizeShows(run.Adapter(), 535, 557, edited));
  // The font image is not touched before Enter.
  EXPECT_EQ(run.ImageBytes(), std::vector<uint8_t>(kFontImageSize, 0));
}

}  // namespace
}  // namespace kaldir
