// Lines, bars, frames and the cleared viewport, drawn through the generic operations on a
// pixel driver in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/generic_primitives.hpp"
#include "graphics/memory_driver.hpp"
#include "graphics/pixel_traces.hpp"

namespace kaldir {
namespace {

using testing::AcceptAll;
using testing::Column;
using testing::MemoryDriverTest;
using testing::PixelCall;
using testing::Points;
using testing::RectCall;
using testing::Row;

// These stand in for slots that must stay untouched. A call is reported as a failure without
// ending the test, and the false result reads as a clipped run.
bool ForbiddenHLine(Graph&, int16_t, int16_t, int16_t, int16_t) {
  ADD_FAILURE() << "HLine slot called";
  return false;
}
bool ForbiddenVLine(Graph&, int16_t, int16_t, int16_t, int16_t) {
  ADD_FAILURE() << "VLine slot called";
  return false;
}

TEST_F(MemoryDriverTest, HLineOrdersItsEndsAsUnsignedAndStopsAtTheFirstClippedPixel) {
  struct Case {
    const char* Name;
    int16_t X1, X2;
    bool Result;
    int16_t FirstX, LastX;  // the calls made, the last one clipped when Result is false
  };
  // As unsigned 16-bit values -5 is 65531 and sorts after 10, so that run starts at 10 and ends at
  // 640, the first pixel refused. The trace holds the refused call as well, which is why the last
  // x may lie off the screen. For -1 to -1 the only call is refused at once.
  const Case cases[] = {
      {"left to right", 5, 10, true, 5, 10},
      {"right to left", 10, 5, true, 5, 10},
      {"single pixel at the right edge", 639, 639, true, 639, 639},
      {"past the right edge", 630, 650, false, 630, 640},
      {"negative start sorts after the end", -5, 10, false, 10, 640},
      {"wholly left of the screen", -1, -1, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    EXPECT_EQ(GenericHLine(Screen, c.X1, 3, c.X2, 7), c.Result);
    EXPECT_EQ(Screen.Trace, Row(c.FirstX, c.LastX, 3, 7));
  }
}

TEST_F(MemoryDriverTest, VLineOrdersItsEndsAsUnsignedAndStopsAtTheFirstClippedPixel) {
  struct Case {
    const char* Name;
    int16_t Y1, Y2;
    bool Result;
    int16_t FirstY, LastY;
  };
  // The same rule holds upwards: -3 is 65533, so the run goes from 2 to the refused pixel at 480.
  const Case cases[] = {
      {"upward", 5, 10, true, 5, 10},
      {"downward", 10, 5, true, 5, 10},
      {"past the top", 470, 490, false, 470, 480},
      {"negative start sorts after the end", -3, 2, false, 2, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    EXPECT_EQ(GenericVLine(Screen, 8, c.Y1, c.Y2, 4), c.Result);
    EXPECT_EQ(Screen.Trace, Column(8, c.FirstY, c.LastY, 4));
  }
}

TEST_F(MemoryDriverTest, RangesEndingAtTheLargestUnsignedValueTerminate) {
  // With every pixel accepted, no clipping can end the loops. They have to stop by themselves at
  // 0xFFFF, where a 16-bit counter tested with <= would wrap to 0 and go on for ever.
  Screen.State.Driver.PutPixel = &AcceptAll;
  struct Case {
    const char* Name;
    std::function<bool(Graph&)> Draw;
    std::vector<PixelCall> Expected;
  };
  // Negative ends stand for the top of the unsigned range: -3 to -1 is 65533 to 65535, three
  // pixels, and 0 to -1 is the whole range.
  const Case cases[] = {
      {"HLine up to 0xFFFF", [](Graph& g) { return GenericHLine(g, -3, 0, -1, 1); },
       Row(-3, -1, 0, 1)},
      {"HLine over all 65536 values", [](Graph& g) { return GenericHLine(g, 0, 2, -1, 1); },
       Row(0, -1, 2, 1)},
      {"VLine up to 0xFFFF", [](Graph& g) { return GenericVLine(g, 4, -1, -2, 1); },
       Column(4, -2, -1, 1)},
      {"Bar rows up to 0xFFFF",
       [](Graph& g) {
         // The bar gives no result to check here, so the wrapper returns true to fit the common
         // signature.
         GenericBar(g, 6, -1, 6, -2, 1);
         return true;
       },
       {{6, -2, 1}, {6, -1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    EXPECT_TRUE(c.Draw(Screen));
    EXPECT_EQ(Screen.Trace, c.Expected);
  }
}

TEST_F(MemoryDriverTest, BarFillsFromItsLowestRowAndStopsAtTheFirstClippedRow) {
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    std::vector<RectCall> Rows;
  };
  const Case cases[] = {
      {"rows upward, x passed on unchanged",
       4,
       7,
       2,
       5,
       {{4, 5, 2, 5, 9}, {4, 6, 2, 6, 9}, {4, 7, 2, 7, 9}}},
      {"past the right edge: lowest row only", 630, 10, 650, 20, {{630, 10, 650, 10, 9}}},
      {"past the top: up to the top line",
       0,
       490,
       1,
       477,
       {{0, 477, 1, 477, 9}, {0, 478, 1, 478, 9}, {0, 479, 1, 479, 9}, {0, 480, 1, 480, 9}}},
  };
  // Recording the slots shows which rows the bar asked for, including those that were clipped.
  Screen.RecordSlots();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.HLineCalls.clear();
    GenericBar(Screen, c.X1, c.Y1, c.X2, c.Y2, 9);
    EXPECT_EQ(Screen.HLineCalls, c.Rows);
  }
  // The bar past the right edge drew ten pixels of its lowest row and nothing above.
  for (int x = 628; x < 640; ++x) {
    // The screen is not cleared between cases, so the pixels of the second and third bars can
    // still be examined here.
    EXPECT_EQ(Screen.At(x, 10), x >= 630 ? 9 : 0) << x;
    EXPECT_EQ(Screen.At(x, 11), 0) << x;
  }
  EXPECT_EQ(Screen.At(1, 479), 9);
}

TEST_F(MemoryDriverTest, LinePlotsItsPointsInOrder) {
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    bool Result;
    std::vector<PixelCall> Points;
  };
  // A sloped line runs from its first point to its second and takes the nearest pixel on the minor
  // axis. From (0, 0) to (5, 2) the exact heights at x = 1 to 4 are 0.4, 0.8, 1.2 and 1.6, which
  // give 0, 1, 1 and 2. A clipped first point is passed over and the result stays true; any later
  // clipped point is tried once, ends the line and makes the result false.
  const Case cases[] = {
      {"x-major", 0, 0, 5, 2, true,
       Points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, 0, 0, 3)},
      {"x-major backwards", 5, 2, 0, 0, true,
       Points({{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}, 0, 0, 3)},
      {"diagonal", 0, 0, 3, 3, true, Points({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 0, 3)},
      {"y-major", 0, 0, 2, 5, true,
       Points({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}, 0, 0, 3)},
      {"equal ends", 4, 4, 4, 4, true, Points({{4, 4}}, 0, 0, 3)},
      {"only the first point may be clipped", -1, 0, 3, 2, true,
       Points({{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}}, 0, 0, 3)},
      {"stops where it leaves the screen", 637, 0, 642, 2, false,
       Points({{637, 0}, {638, 0}, {639, 1}, {640, 1}}, 0, 0, 3)},
      {"stops below the screen", 3, 1, 0, -2, false, Points({{3, 1}, {2, 0}, {1, -1}}, 0, 0, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    EXPECT_EQ(GenericLine(Screen, c.X1, c.Y1, c.X2, c.Y2, 3), c.Result);
    EXPECT_EQ(Screen.Trace, c.Points);
  }
}

TEST_F(MemoryDriverTest, LineDrawsStraightRunsWithoutTheLineSlots) {
  // The HLine and VLine slots may hold operations that call Line, so Line must not use them.
  Screen.State.Driver.HLine = &ForbiddenHLine;
  Screen.State.Driver.VLine = &ForbiddenVLine;
  // Both lines are given with their larger end first.
  EXPECT_TRUE(GenericLine(Screen, 9, 5, 7, 5, 2));
  EXPECT_TRUE(GenericLine(Screen, 2, 3, 2, 1, 2));
  // Straight runs are expected in rising order, x = 7 to 9 and y = 1 to 3, unlike sloped lines,
  // which keep the direction they were given.
  std::vector<PixelCall> expected = Row(7, 9, 5, 2);
  for (const PixelCall& call : Column(2, 1, 3, 2)) expected.push_back(call);
  EXPECT_EQ(Screen.Trace, expected);
}

TEST_F(MemoryDriverTest, LineBasedRunsCallTheLineSlot) {
  Screen.RecordSlots();
  EXPECT_TRUE(LineBasedHLine(Screen, 1, 2, 3, 5));
  EXPECT_TRUE(LineBasedVLine(Screen, 4, 6, 5, 5));
  EXPECT_FALSE(LineBasedHLine(Screen, 630, 0, 650, 5));
  // The ends are handed on unsorted: the vertical run goes from y = 6 to 5. The third call reports
  // false because its line leaves the screen at x = 640, so the line's result comes back through
  // the run.
  const std::vector<RectCall> expected = {{1, 2, 3, 2, 5}, {4, 6, 4, 5, 5}, {630, 0, 650, 0, 5}};
  EXPECT_EQ(Screen.LineCalls, expected);
}

TEST_F(MemoryDriverTest, FrameRectWritesEveryOutlinePixelOnce) {
  // Each corner belongs to one side only. The frame is 4 pixels by 3, so its outline has 2 * (4 +
  // 3) - 4 = 10 pixels, the number of entries here; a corner drawn by two sides would add another.
  const std::vector<PixelCall> outline = {
      {11, 20, 6}, {12, 20, 6},                // bottom edge without its corners
      {13, 20, 6}, {13, 21, 6},                // right edge without its top corner
      {11, 22, 6}, {12, 22, 6}, {13, 22, 6},   // top edge without its left corner
      {10, 20, 6}, {10, 21, 6}, {10, 22, 6}};  // the whole left edge
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
  };
  // Whichever opposite corners are given, and in whichever order, the same pixels must be written
  // in the same sequence.
  const Case cases[] = {
      {"top right first", 13, 22, 10, 20},
      {"bottom left first", 10, 20, 13, 22},
      {"top left first", 10, 22, 13, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    FrameRect(Screen, c.X1, c.Y1, c.X2, c.Y2, 6);
    EXPECT_EQ(Screen.Trace, outline);
  }
  // These two are the only pixels inside the frame.
  EXPECT_EQ(Screen.At(11, 21), 0);
  EXPECT_EQ(Screen.At(12, 21), 0);
}

TEST_F(MemoryDriverTest, ClearViewportIsOneBarOverTheWholeScreen) {
  Screen.RecordSlots();
  // A background other than 0 makes any pixel that the clearing missed stand out.
  Screen.Fill(3);
  GenericClearViewport(Screen, 12);
  EXPECT_EQ(Screen.BarCalls, (std::vector<RectCall>{{0, 0, 639, 479, 12}}));
  // The assertion ends the test at the first wrong pixel; an expectation could report up to 640 *
  // 480 = 307,200 failures.
  for (uint8_t pixel : Screen.Pixels) ASSERT_EQ(pixel, 12);
}

}  // namespace
}  // namespace kaldir
