/*
 * Checks the main screen pixel by pixel against tables of positions, texts and colours. The
 * fixture runs MainLoop with nothing but an Esc queued, so its tests see the start-up screen with
 * code 0 highlighted, an empty font and no font path. The frame test takes another way and calls
 * the drawing functions directly, because it needs the active and the inactive state of the table
 * and of both grids.
 */
#include "app/main_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "app/screen_checks.hpp"

namespace kaldir {
namespace {

using testing::AreaIs;
using testing::CellsShow;
using testing::EditorRun;
using testing::KeySequence;
using testing::TableCellShows;

// A single byte, the square of the PC's code page 437. It fills one cell and adds one to
// title.size(), from which the title's column is worked out.
const std::string kSquare = "\xFE";

// The main screen as the program shows it at start-up: drawn, then the main loop's first
// highlight, ended with Esc.
class StartUpScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Esc has to be queued before the loop starts, as it is the only key the loop gets and the
    // one that ends it.
    run_.Keys().Keys.push_back(KeyPress{27, 0});
    // A fatal failure in SetUp keeps the test body from running, so no test judges a screen the
    // loop did not finish.
    ASSERT_FALSE(run_.Halted(MainLoop));
  }
  const VgaAdapter& Screen() { return run_.Adapter(); }

  EditorRun run_;
};

TEST_F(StartUpScreenTest, TextsStandWhereTheLayoutPutsThem) {
  struct Case {
    int X;
    int Row;
    std::string Text;
    uint8_t Colour;
  };
  const std::string title =
      "KALDIR " + kSquare + " Orbalon Pagewire Font Editor " + kSquare + " Version 1.0";
  // The title has 51 characters, so it starts at 4 * (80 - 51) = 116 and its 408 pixels leave 116
  // on the other side as well. Elsewhere a change of colour splits a word, and the next piece
  // starts 8 pixels further per character: "oad/" at 68 is followed by "S" at 68 + 32 = 100.
  const Case cases[] = {
      {4 * (80 - static_cast<int>(title.size())), 7, title, 11},
      {60, 60, "L", 14},
      {68, 60, "oad/", 7},
      {100, 60, "S", 14},
      {108, 60, "ave File:", 7},
      {60, 75, "E", 14},
      {68, 75, "dit", 7},
      {100, 75, "C", 14},
      {108, 75, "opy", 7},
      {140, 75, "R", 14},
      {148, 75, "ecall", 7},
      {196, 75, "B", 14},
      {204, 75, "rowse:", 7},
      {252, 75, "On ", 3},
      {284, 75, "V", 14},
      {292, 75, "iew font", 7},
      {364, 75, "Esc", 14},
      {388, 75, ":Quit", 7},
      {508, 75, "ASCII:", 7},
      {556, 75, "  0", 3},
      {60, 403, "Copy", 7},
      {146, 358, "ABCDEFGHIJKL", 8},
      {334, 294, "ABCDEFGHIJKLMNOPQRST", 8},
      {532, 403, "View", 7},
      {136, 344, "Header", 7},
      {324, 280, "Text", 7},
      {182, 230, "Font:", 7},
      {378, 230, "ASCII:", 7},
      {426, 230, "  0", 3},
      {80, 452, "C", 14},
      {88, 452, "opy", 7},
      {120, 452, "R", 14},
      {128, 452, "ecall", 7},
      {176, 452, "I", 14},
      {184, 452, "nverse", 7},
      {240, 452, "W", 14},
      {248, 452, "ipe", 7},
      {280, 452, "Space", 14},
      {320, 452, ":Toggle", 7},
      {384, 452, "Enter", 14},
      {424, 452, ":Accept", 7},
      {488, 452, "Esc", 14},
      {512, 452, ":Abort", 7},
      {276, 420, "Tab", 14},
      {268, 432, "< - > ", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text + " at row " + std::to_string(c.Row));
    EXPECT_TRUE(CellsShow(Screen(), c.X, c.Row, c.Text, 0, c.Colour));
  }
  // Row labels stand beside their rows; the text grid's rows 10 to 16 show their last digit.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(CellsShow(Screen(), 138, 366 + 8 * i, std::string(1, char('1' + i)), 0, 8));
  }
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // i = 8 gives 9, i = 9 gives 0 for row 10, and i = 15 gives 6 for row 16.
    const char digit = static_cast<char>(i < 9 ? '1' + i : '0' + (i - 9));
    EXPECT_TRUE(CellsShow(Screen(), 326, 302 + 8 * i, std::string(1, digit), 0, 8));
  }
}

TEST_F(StartUpScreenTest, CreditsLineIsCentredOnRow19) {
  // Whatever its wording, it is one light-cyan line whose ink is balanced about x = 320.
  int left = 640;
  // Both start values lie beyond the opposite edge of the screen, so a line without ink leaves
  // left greater than right and fails the assertion after the loops.
  int right = -1;
  for (int row = 19; row < 27; ++row) {
    for (int x = 0; x < 640; ++x) {
      // The layout counts rows from 1 but PixelColour counts them from 0, hence the - 1.
      const uint8_t pixel = Screen().PixelColour(x, row - 1);
      ASSERT_TRUE(pixel == 0 || pixel == 11) << x << ", row " << row;
      if (pixel == 11) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_LE(left, right);
  // The glyphs' own side bearings leave a few pixels of play either side.
  EXPECT_LE(std::abs(left + right + 1 - 640), 8) << left << " to " << right;
}

TEST_F(StartUpScreenTest, RulesAndFramesInTheirColours) {
  struct Case {
    const char* Name;
    int X1, Row1, X2, Row2;
    uint8_t Colour;
  };
  // Both ends of a span are part of it. An outer frame lies three pixels outside the inner one: 60
  // - 3 = 57 and 580 + 3 = 583. An empty glyph still fills its grid with colour 3, whereas the
  // Copy and View boxes stay black.
  const Case cases[] = {
      {"top rule", 0, 1, 639, 1, 11},
      {"second rule", 0, 32, 639, 32, 11},
      {"table inner frame, top", 60, 90, 580, 90, 12},
      {"table inner frame, left", 60, 90, 60, 180, 12},
      {"table outer frame, bottom", 57, 183, 583, 183, 12},
      {"table outer frame, right", 583, 87, 583, 183, 12},
      {"gap between the table frames", 58, 88, 59, 89, 0},
      {"header grid inner frame, top", 136, 356, 252, 356, 7},
      {"header grid inner frame, right", 252, 356, 252, 440, 7},
      {"header grid outer frame drawn black", 133, 353, 255, 353, 0},
      {"text grid inner frame, top", 324, 292, 504, 292, 7},
      {"text grid inner frame, bottom", 324, 440, 504, 440, 7},
      {"Copy box rules", 60, 413, 108, 413, 7},
      {"Copy box bottom rule", 60, 440, 108, 440, 7},
      {"View box rules", 532, 413, 580, 413, 7},
      {"View box bottom rule", 532, 440, 580, 440, 7},
      {"rule under the font name", 180, 240, 450, 240, 7},
      {"empty font path draws nothing", 184, 60, 583, 67, 0},
      {"empty font name draws nothing", 222, 230, 377, 237, 0},
      {"status line empty", 184, 45, 639, 52, 0},
      {"header grid shows blank code 0", 146, 366, 241, 429, 3},
      {"text grid shows blank code 0", 334, 302, 493, 429, 3},
      {"Copy box empty", 63, 419, 104, 434, 0},
      {"View box empty", 535, 419, 576, 434, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(AreaIs(Screen(), c.X1, c.Row1, c.X2, c.Row2, c.Colour));
  }
  // Just outside the rules nothing is drawn.
  EXPECT_TRUE(AreaIs(Screen(), 0, 2, 639, 6, 0));
  EXPECT_TRUE(AreaIs(Screen(), 109, 413, 110, 413, 0));
}

TEST_F(StartUpScreenTest, TableShowsEveryCodeWithCodeZeroHighlighted) {
  EXPECT_TRUE(TableCellShows(Screen(), 0, 0));
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(TableCellShows(Screen(), static_cast<uint8_t>(code), 0));
  }
}

// The frames of a table or grid in both states: an inactive frame is one light-grey line.
TEST(FrameTest, ActiveAndInactiveColours) {
  struct Case {
    const char* Name;
    bool Table;
    Grid Which;
    bool Active;
    int InnerX1, InnerRow1, InnerX2, InnerRow2;
  };
  // Only the inner frame is listed; the checks find the outer one three pixels further out. The
  // rows for the table fill in Which merely to complete the struct, and it is not used there.
  const Case cases[] = {
      {"table active", true, Grid::Header, true, 60, 90, 580, 180},
      {"table inactive", true, Grid::Header, false, 60, 90, 580, 180},
      {"header grid active", false, Grid::Header, true, 136, 356, 252, 440},
      {"header grid inactive", false, Grid::Header, false, 136, 356, 252, 440},
      {"text grid active", false, Grid::Text, true, 324, 292, 504, 440},
      {"text grid inactive", false, Grid::Text, false, 324, 292, 504, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run(true);
    // Start from the other state so that every line must be drawn over.
    if (c.Table) {
      DrawTableFrame(run.Ed(), !c.Active);
      DrawTableFrame(run.Ed(), c.Active);
    } else {
      DrawGridFrame(run.Ed(), !c.Active, c.Which);
      DrawGridFrame(run.Ed(), c.Active, c.Which);
    }
    const uint8_t inner = c.Active ? 12 : 7;
    // An inactive frame has its outer line painted black, not just left out. Otherwise the light
    // red line drawn for the active state would stay on the screen.
    const uint8_t outer = c.Active ? 12 : 0;
    const VgaAdapter& screen = run.Adapter();
    EXPECT_TRUE(AreaIs(screen, c.InnerX1, c.InnerRow1, c.InnerX2, c.InnerRow1, inner));
    EXPECT_TRUE(AreaIs(screen, c.InnerX1, c.InnerRow2, c.InnerX2, c.InnerRow2, inner));
    EXPECT_TRUE(AreaIs(screen, c.InnerX1, c.InnerRow1, c.InnerX1, c.InnerRow2, inner));
    EXPECT_TRUE(AreaIs(screen, c.InnerX2, c.InnerRow1, c.InnerX2, c.InnerRow2, inner));
    EXPECT_TRUE(
        AreaIs(screen, c.InnerX1 - 3, c.InnerRow1 - 3, c.InnerX2 + 3, c.InnerRow1 - 3, outer));
    EXPECT_TRUE(
        AreaIs(screen, c.InnerX2 + 3, c.InnerRow1 - 3, c.InnerX2 + 3, c.InnerRow2 + 3, outer));
    // The two lines never touch, and the inside is left alone.
    EXPECT_TRUE(AreaIs(screen, c.InnerX1 - 2, c.InnerRow1 - 2, c.InnerX1 - 1, c.InnerRow2, 0));
    EXPECT_TRUE(AreaIs(screen, c.InnerX1 + 1, c.InnerRow1 + 1, c.InnerX2 - 1, c.InnerRow2 - 1, 0));
  }
}

}  // namespace
}  // namespace kaldir
