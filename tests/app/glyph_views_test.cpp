/*
 * These tests call the drawing functions directly on the fixture's editor, without MainLoop or
 * keys, and then inspect the screen. Each one checks the area a function must paint and also the
 * labels, frames and boxes beside it, because the views share one screen and are redrawn
 * separately. CornerGlyphs puts ink at the edges and sets the undrawn bits, so a shifted glyph or
 * a leaking bit shows up. Clearing is tested after drawing, to separate what it must erase from
 * what it must leave.
 */
#include "app/glyph_views.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/load_save_fixture.hpp"
#include "app/main_screen.hpp"
#include "app/screen_checks.hpp"

namespace kaldir {
namespace {

using testing::AreaIs;
using testing::CellsShow;
using testing::EditorRun;
using testing::GridsShow;
using testing::TrueSizeShows;

// Ink in the corners of both glyphs, and every undrawn bit set.
GlyphPair CornerGlyphs() {
  GlyphPair pair;
  // The low four bits of a line's last byte lie beyond column 11 here, and beyond column 19 in the
  // text glyph below.
  for (int y = 0; y < 8; ++y) pair.Header.Bytes[2 * y + 1] = 0x0F;
  for (int y = 0; y < 16; ++y) pair.Text.Bytes[3 * y + 2] = 0x0F;
  pair.Header.Bytes[0] = 0x80;   // (0, 0)
  // The |= keeps the undrawn 0x0F set above. The plain assignment to byte 15 has those bits in its
  // value 0x1F.
  pair.Header.Bytes[1] |= 0x10;  // (11, 0)
  pair.Header.Bytes[15] = 0x1F;  // (11, 7)
  pair.Text.Bytes[0] = 0x80;     // (0, 0)
  pair.Text.Bytes[2] |= 0x10;    // (19, 0)
  pair.Text.Bytes[46] = 0x01;    // (15, 15)
  return pair;
}

TEST(GlyphViewsTest, GridsShowInkBlackOnCyanAndNeverTheUndrawnBits) {
  struct Case {
    const char* Name;
    GlyphPair Pair;
    uint8_t Code;
    std::string Readout;
  };
  GlyphPair undrawnOnly;
  for (int y = 0; y < 8; ++y) undrawnOnly.Header.Bytes[2 * y + 1] = 0x0F;
  for (int y = 0; y < 16; ++y) undrawnOnly.Text.Bytes[3 * y + 2] = 0x0F;
  // The code is shown in three cells, padded with spaces on the left. The cases use one, two and
  // three digits, so a shorter number is also seen to fill the full width.
  const Case cases[] = {
      {"blank pair", GlyphPair{}, 7, "  7"},
      {"undrawn bits only", undrawnOnly, 65, " 65"},
      {"corner pixels", CornerGlyphs(), 200, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    ShowGrids(run.Ed(), c.Pair.Header, c.Pair.Text, c.Code, kClearCellColour);
    ShowTrueSize(run.Ed(), c.Pair.Header, c.Pair.Text);
    const VgaAdapter& screen = run.Adapter();
    EXPECT_TRUE(GridsShow(screen, c.Pair));
    EXPECT_TRUE(TrueSizeShows(screen, 535, 557, c.Pair));
    // "ASCII:" takes six cells of 8 pixels from 378, so the readout starts directly after it at
    // 426.
    EXPECT_TRUE(CellsShow(screen, 426, 230, c.Readout, 0, 3));
    // Around the views nothing changes: the labels, frames and the Copy box stay.
    EXPECT_TRUE(CellsShow(screen, 378, 230, "ASCII:", 0, 7));
    EXPECT_TRUE(CellsShow(screen, 146, 358, "ABCDEFGHIJKL", 0, 8));
    EXPECT_TRUE(AreaIs(screen, 136, 356, 252, 356, 7));
    // The 12 header cells end at column 241 and the 20 text cells at 493. These strips begin one
    // column further on, where a thirteenth or twenty-first cell would appear if undrawn bits were
    // used.
    EXPECT_TRUE(AreaIs(screen, 242, 366, 251, 429, 0));
    EXPECT_TRUE(AreaIs(screen, 494, 302, 503, 429, 0));
    EXPECT_TRUE(AreaIs(screen, 63, 419, 104, 434, 0));
    // The gap of ten columns between the header glyph, 535 to 546, and the text glyph, which
    // starts at 557.
    EXPECT_TRUE(AreaIs(screen, 547, 427, 556, 434, 0));
  }
}

TEST(GlyphViewsTest, ClipboardShowsInTheCopyBox) {
  EditorRun run;
  run.State().Clipboard = CornerGlyphs();
  ShowClipboard(run.Ed());
  EXPECT_TRUE(TrueSizeShows(run.Adapter(), 63, 85, CornerGlyphs()));
  // PixelColour's y is one less than the row, so this is row 427, the top left header pixel. The
  // 8-line header glyph thus lines up with the lower half of the 16-line text glyph, whose top
  // right pixel is checked next.
  EXPECT_EQ(run.Adapter().PixelColour(63, 426), 14);
  EXPECT_EQ(run.Adapter().PixelColour(104, 418), 14);
  // The View box and the rules of both boxes are left alone.
  EXPECT_TRUE(AreaIs(run.Adapter(), 535, 419, 576, 434, 0));
  EXPECT_TRUE(AreaIs(run.Adapter(), 60, 413, 108, 413, 7));
  EXPECT_TRUE(AreaIs(run.Adapter(), 60, 440, 108, 440, 7));
}

TEST(GlyphViewsTest, ClearGlyphViewsBlanksOnlyTheGridsAndTheirCode) {
  EditorRun run;
  run.State().FontName = "SMALL.FNT";
  // The font name shares row 230 with the code readout. Drawing it first shows that clearing the
  // readout does not wipe the whole row.
  DrawTextAt(run.Ed(), 222, 230, run.State().FontName, 3);
  const GlyphPair pair = CornerGlyphs();
  ShowGrids(run.Ed(), pair.Header, pair.Text, 123, kClearCellColour);
  ShowTrueSize(run.Ed(), pair.Header, pair.Text);
  ClearGlyphViews(run.Ed());

  const VgaAdapter& screen = run.Adapter();
  EXPECT_TRUE(AreaIs(screen, 146, 366, 241, 429, 0));
  EXPECT_TRUE(AreaIs(screen, 334, 302, 493, 429, 0));
  EXPECT_TRUE(AreaIs(screen, 426, 230, 449, 237, 0));
  EXPECT_TRUE(CellsShow(screen, 378, 230, "ASCII:", 0, 7));
  EXPECT_TRUE(CellsShow(screen, 222, 230, "SMALL.FNT", 0, 3));
  EXPECT_TRUE(CellsShow(screen, 334, 294, "ABCDEFGHIJKLMNOPQRST", 0, 8));
  EXPECT_TRUE(AreaIs(screen, 324, 292, 504, 292, 7));
  // The true-size view is expected to survive, although it was drawn from the same pair as the
  // grids.
  EXPECT_TRUE(TrueSizeShows(screen, 535, 557, pair));
}

}  // namespace
}  // namespace kaldir
