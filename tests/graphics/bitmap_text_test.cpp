/*
 * Draws text with the built-in 8 x 8 font onto a 640 x 480 screen held in memory and compares the
 * result with pictures or call lists worked out from the same font table. Rows count upwards, so y
 * = 479 is the top line and a glyph grows towards smaller y. The fixture selects the font and
 * paints the screen in a colour that no text call uses, which makes untouched pixels recognisable.
 * Plain text is checked through the trace of single pixel writes, scaled text through the recorded
 * bar calls, and both also through the pixels that remain on the screen.
 */
#include "graphics/bitmap_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "memory_driver.hpp"

namespace kaldir {
namespace {

using testing::MemoryDriverTest;
using testing::PixelCall;
using testing::RectCall;

// The table holds eight bytes for each code, top row first, so 'A' (0x41) is read from bytes 520
// to 527.
std::array<uint8_t, 8> GlyphRows(uint8_t code) {
  std::array<uint8_t, 8> rows{};
  for (int r = 0; r < 8; ++r) rows[r] = BuiltinFont[code * 8 + r];
  return rows;
}

// The highest bit is the leftmost pixel. Row 0 of 'A' is 0x38, binary 00111000, so pixels 2, 3 and
// 4 are set and the other five are clear.
bool Bit(uint8_t code, int row, int pixel) {
  return ((BuiltinFont[code * 8 + row] >> (7 - pixel)) & 1) != 0;
}

TEST(BuiltinFontTest, GlyphsTheScreensDependOn) {
  struct Case {
    uint8_t Code;
    const char* Name;
    std::array<uint8_t, 8> Rows;
  };
  // The bytes are spelled out because an expectation built with Bit changes along with the font
  // table and would not notice a damaged glyph.
  const Case cases[] = {
      {0x00, "blank 0x00", {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, "face outline", {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
      {0x20, "space", {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x30, "0", {0x7C, 0xC6, 0xCE, 0xD6, 0xE6, 0xC6, 0x7C, 0x00}},
      {0x41, "A", {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
      {0x61, "a", {0x00, 0x00, 0x7C, 0x06, 0x7E, 0xC6, 0x7E, 0x00}},
      {0x86, "a ring", {0x18, 0x00, 0x7C, 0x06, 0x7E, 0xC6, 0x7E, 0x00}},
      {0x8F, "A ring", {0x18, 0x00, 0x7C, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
      {0x91, "ae", {0x00, 0x00, 0x76, 0x1B, 0x7E, 0xD8, 0x77, 0x00}},
      {0x92, "AE", {0x3E, 0x78, 0xD8, 0xFE, 0xD8, 0xD8, 0xDE, 0x00}},
      {0x9B, "o slash", {0x00, 0x00, 0x3C, 0x66, 0x7E, 0x66, 0x3C, 0x00}},
      {0x9D, "O slash", {0x38, 0x6C, 0xCE, 0xD6, 0xE6, 0x6C, 0x38, 0x00}},
      {0xAF, "right guillemet", {0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00}},
      {0xB0, "light shade", {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
      {0xDB, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xFE, "small square", {0x00, 0x00, 0x78, 0x78, 0x78, 0x78, 0x00, 0x00}},
      {0xFF, "blank 0xFF", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(GlyphRows(c.Code), c.Rows);
  }
}

class BitmapTextTest : public MemoryDriverTest {
 protected:
  // The base class prepares Screen first; the font and the background of 9 are set on top of that.
  void SetUp() override {
    MemoryDriverTest::SetUp();
    SetDefaultFont(Screen);
    Screen.Fill(9);
  }
};

TEST_F(BitmapTextTest, SetDefaultFontSelectsTheBuiltinFont) {
  EXPECT_EQ(Screen.State.FontBase, BuiltinFont.data());
  EXPECT_EQ(Screen.State.FontHeight, 8);
}

TEST_F(BitmapTextTest, NothingIsDrawnWithoutTextOrWithoutAFont) {
  // Recording has to start before the calls, since the empty bar, run and line lists checked at
  // the end are evidence only while the slots are being recorded.
  Screen.RecordSlots();
  const Text empty;
  OutTextXY(Screen, 10, 10, empty, 0, 15);
  OutTextScaled(Screen, 10, 10, empty, 0, 15, 1, 1);
  OutTextScaled(Screen, 10, 10, empty, 0, 15, 2, 2);
  GenericOutTextCell(Screen, 1, 1, empty, 0, 15);

  // The text is no longer empty from here on, so the missing font alone must keep the four calls
  // from drawing.
  Screen.State.FontBase = nullptr;
  Screen.State.FontHeight = 0;
  OutTextXY(Screen, 10, 10, "A", 0, 15);
  OutTextScaled(Screen, 10, 10, "A", 0, 15, 1, 1);
  OutTextScaled(Screen, 10, 10, "A", 0, 15, 2, 2);
  GenericOutTextCell(Screen, 1, 1, "A", 0, 15);

  EXPECT_TRUE(Screen.Trace.empty());
  EXPECT_TRUE(Screen.BarCalls.empty());
  EXPECT_TRUE(Screen.HLineCalls.empty());
  EXPECT_TRUE(Screen.LineCalls.empty());
}

TEST_F(BitmapTextTest, TextXYWritesEveryPixelOfTheCellTopRowFirst) {
  OutTextXY(Screen, 8, 479, "A", 0, 15);
  std::vector<PixelCall> expected;
  // All 64 pixels are expected, the clear ones in the background colour, from left to right within
  // a row and with each row one line lower than the last.
  for (int r = 0; r < 8; ++r) {
    for (int p = 0; p < 8; ++p) {
      expected.push_back({static_cast<int16_t>(8 + p), static_cast<int16_t>(479 - r),
                          static_cast<int16_t>(Bit('A', r, p) ? 15 : 0)});
    }
  }
  EXPECT_EQ(Screen.Trace, expected);
  // Top row 0x38: columns 10 to 12 in the foreground.
  for (int x = 8; x < 16; ++x) EXPECT_EQ(Screen.At(x, 479), x >= 10 && x <= 12 ? 15 : 0) << x;
  // The columns on both sides and the line below keep the 9. There is no line above to look at,
  // because 479 is the top of the screen.
  for (int y = 472; y < 480; ++y) {
    EXPECT_EQ(Screen.At(7, y), 9);
    EXPECT_EQ(Screen.At(16, y), 9);
  }
  EXPECT_EQ(Screen.At(10, 471), 9);
}

TEST_F(BitmapTextTest, MinusTwoLeavesPixelsAlone) {
  struct Case {
    const char* Name;
    int16_t Background, Foreground;
    bool DrawSet, DrawClear;
  };
  // Both cases that draw use colour 4, which is why one comparison below serves set and clear
  // pixels alike.
  const Case cases[] = {
      {"transparent background", kNoDraw, 4, true, false},
      {"transparent foreground", 4, kNoDraw, false, true},
      {"both transparent", kNoDraw, kNoDraw, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Fill(9);
    Screen.Trace.clear();
    OutTextXY(Screen, 100, 100, "A", c.Background, c.Foreground);
    std::size_t drawn = 0;
    for (int r = 0; r < 8; ++r) {
      for (int p = 0; p < 8; ++p) {
        const bool set = Bit('A', r, p);
        const bool draw = set ? c.DrawSet : c.DrawClear;
        drawn += draw ? 1 : 0;
        EXPECT_EQ(Screen.At(100 + p, 100 - r), draw ? 4 : 9) << r << "," << p;
      }
    }
    // The count catches writes that the picture would not show. 'A' has 30 set and 34 clear
    // pixels, so the three cases expect 30, 34 and 0 calls.
    EXPECT_EQ(Screen.Trace.size(), drawn);
  }
}

TEST_F(BitmapTextTest, TextIsCutOffAtTheScreenEdges) {
  struct Case {
    const char* Name;
    int16_t X, Y;
    int16_t Scale;
    uint8_t VisibleCode;
    int FirstColumn, Columns;  // the columns of the visible glyph on the screen
  };
  // In the first case A covers 636 to 643 and B would begin at 644. In the second A lies wholly at
  // -8 to -1 and B starts at 0, so a start left of the screen does not suppress later characters
  // at scale 1.
  const Case cases[] = {
      {"right edge: four columns of A, nothing of B", 636, 100, 0, 'A', 636, 4},
      {"left edge, unscaled: B whole", -8, 100, 1, 'B', 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Fill(9);
    // A scale of 0 in the table selects the plain call instead of the scaled one.
    if (c.Scale == 0) {
      OutTextXY(Screen, c.X, c.Y, "AB", 0, 15);
    } else {
      OutTextScaled(Screen, c.X, c.Y, "AB", 0, 15, c.Scale, c.Scale);
    }
    // The whole screen is compared, so a pixel that wraps round to another line fails too. Pixel
    // (x, y) is at index y * 640 + x.
    std::vector<uint8_t> expected(Screen.Pixels.size(), 9);
    for (int r = 0; r < 8; ++r) {
      for (int p = 0; p < c.Columns; ++p) {
        expected[(c.Y - r) * 640 + c.FirstColumn + p] = Bit(c.VisibleCode, r, p) ? 15 : 0;
      }
    }
    EXPECT_EQ(std::vector<uint8_t>(Screen.Pixels.begin(), Screen.Pixels.end()), expected);
  }
}

TEST_F(BitmapTextTest, ScaledTextDrawsOneBarPerFontPixel) {
  Screen.RecordSlots();
  OutTextScaled(Screen, 176, 470, "A", 15, 0, 2, 2);
  std::vector<RectCall> expected;
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 8; ++k) {
      // A font pixel becomes a bar of 2 x 2 that extends right and down from its corner. For j = 1
      // and k = 1 that is (178, 468) to (179, 467).
      const auto x = static_cast<int16_t>(176 + 2 * k);
      const auto y = static_cast<int16_t>(470 - 2 * j);
      expected.push_back({x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 1),
                          static_cast<int16_t>(Bit('A', j, k) ? 0 : 15)});
    }
  }
  EXPECT_EQ(Screen.BarCalls, expected);
  for (int y = 454; y <= 471; ++y) {
    for (int x = 175; x <= 192; ++x) {
      const bool inside = x >= 176 && x <= 191 && y >= 455 && y <= 470;
      // The division leads from a screen pixel back to its font pixel: (179, 467) gives row 3 / 2
      // = 1 and column 3 / 2 = 1. The loops reach one pixel beyond the glyph to see the 9 around
      // it.
      const int expectedColour = !inside ? 9 : Bit('A', (470 - y) / 2, (x - 176) / 2) ? 0 : 15;
      EXPECT_EQ(Screen.At(x, y), expectedColour) << x << "," << y;
    }
  }
}

TEST_F(BitmapTextTest, ScaledTextSkipsRowsAndCellsThatDoNotFit) {
  struct Case {
    const char* Name;
    Text Chars;
    int16_t X, Y, W, H;
    std::vector<int> CellsPerRow;  // for each character
    int Rows;
  };
  const Case cases[] = {
      {"h = 2 at y = 5: rows at 5-4 and 3-2 only", "A", 100, 5, 2, 2, {8}, 2},
      {"lowest row ending on y = 1 is drawn", "A", 100, 16, 2, 2, {8}, 8},
      {"w = 3 at x = 630: three cells a row", "A", 630, 100, 3, 1, {3}, 8},
      {"second glyph continues 8 w further", "AB", 600, 100, 3, 1, {8, 5}, 8},
      {"start right of the screen", "A", 640, 100, 2, 2, {0}, 0},
      {"start left of the screen", "A", -1, 100, 2, 2, {0}, 0},
      {"start above the screen", "A", 100, 480, 2, 2, {0}, 0},
      {"start below the screen", "A", 100, -1, 2, 2, {0}, 0},
  };
  Screen.RecordSlots();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.BarCalls.clear();
    OutTextScaled(Screen, c.X, c.Y, c.Chars, 1, 2, c.W, c.H);
    std::vector<RectCall> expected;
    for (std::size_t i = 0; i < c.Chars.Length(); ++i) {
      // The second glyph starts at 600 + 8 * 3 = 624, which leaves room for five cells, the last
      // on 636 to 638.
      const int x = c.X + 8 * c.W * static_cast<int>(i);
      for (int j = 0; j < c.Rows && c.CellsPerRow[i] > 0; ++j) {
        for (int k = 0; k < c.CellsPerRow[i]; ++k) {
          const int cellX = x + k * c.W;
          const int rowY = c.Y - j * c.H;
          expected.push_back({static_cast<int16_t>(cellX), static_cast<int16_t>(rowY),
                              static_cast<int16_t>(cellX + c.W - 1),
                              static_cast<int16_t>(rowY - c.H + 1),
                              static_cast<int16_t>(Bit(c.Chars[i], j, k) ? 2 : 1)});
        }
      }
    }
    EXPECT_EQ(Screen.BarCalls, expected);
  }
}

TEST_F(BitmapTextTest, TextCellsCountFromTheTopLeft) {
  struct Case {
    const char* Name;
    int16_t Column, Row;
    int Left, Top;  // in library coordinates
  };
  // Columns and rows count from 1 and rows run downwards, against the direction of y. Column 2,
  // row 3 gives left = 1 * 8 = 8 and top = 479 - 2 * 8 = 463.
  const Case cases[] = {
      {"first cell", 1, 1, 0, 479},
      {"second column, third row", 2, 3, 8, 463},
      {"last cell: columns 632-639, screen lines 472-479", 80, 60, 632, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Fill(9);
    // The full block sets all 64 pixels, so the cell's exact extent shows as a solid square.
    GenericOutTextCell(Screen, c.Column, c.Row, Text::OfChar(0xDB), 0, 15);
    for (int y = c.Top - 8; y <= c.Top + 1; ++y) {
      for (int x = c.Left - 1; x <= c.Left + 8; ++x) {
        // Corner cells have neighbours off the screen, such as x = -1 and y = 480 for the first
        // cell, and these must not be looked up.
        if (x < 0 || x >= 640 || y < 0 || y >= 480) continue;
        const bool inCell = x >= c.Left && x < c.Left + 8 && y <= c.Top && y > c.Top - 8;
        EXPECT_EQ(Screen.At(x, y), inCell ? 15 : 9) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace kaldir
