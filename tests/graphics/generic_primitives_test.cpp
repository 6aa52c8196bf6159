#include "graphics/generic_primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "memory_driver.hpp"

namespace kaldir {
namespace {

using testing::MemoryDriverTest;
using testing::MemoryGraph;
using testing::PixelCall;
using testing::RectCall;

// PutPixel calls from (x, y) stepping x by one (16-bit, wrapping) up to and including x2.
std::vector<PixelCall> Row(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
  std::vector<PixelCall> calls;
  // The end test comes after the push because x2 may be 0xFFFF: a loop condition of x <= x2 would
  // then hold for every 16-bit value and never fail. Row(0, -1, ...) gives 65536 calls, and
  // Row(-3, -1, ...) gives three, at 0xFFFD, 0xFFFE and 0xFFFF.
  for (auto x = static_cast<uint16_t>(x1);; ++x) {
    calls.push_back({static_cast<int16_t>(x), y, colour});
    if (x == static_cast<uint16_t>(x2)) return calls;
  }
}

// The vertical counterpart of Row, with the same 16-bit wrap and y2 included. The end that comes
// first in unsigned order must be passed first, or the run goes round through 0xFFFF and 0.
std::vector<PixelCall> Column(int16_t x, int16_t y1, int16_t y2, int16_t colour) {
  std::vector<PixelCall> calls;
  for (auto y = static_cast<uint16_t>(y1);; ++y) {
    calls.push_back({x, static_cast<int16_t>(y), colour});
    if (y == static_cast<uint16_t>(y2)) return calls;
  }
}

// Moves a list of offsets to (dx, dy), so that a shape can be written around its centre; with dx =
// dy = 0 the points are absolute. The sums are formed as int and then narrowed, so they must fit
// 16 bits.
std::vector<PixelCall> Points(std::initializer_list<std::pair<int, int>> points, int16_t dx,
                              int16_t dy, int16_t colour) {
  std::vector<PixelCall> calls;
  for (const auto& [x, y] : points) {
    calls.push_back({static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), colour});
  }
  return calls;
}

// Replaces the screen's PutPixel when a test must see calls beyond the screen: nothing is clipped
// or drawn, only recorded. The cast requires graph to be a MemoryGraph. The call is recorded
// before the check, so call number PixelBudget + 1 throws, which turns an endless drawing loop
// into a failure.
bool AcceptAll(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  MemoryGraph& screen = static_cast<MemoryGraph&>(graph);
  screen.Trace.push_back({x, y, colour});
  if (screen.Trace.size() > screen.PixelBudget) throw std::runtime_error("pixel budget exceeded");
  return true;
}

// Fails the running test without stopping it, because ADD_FAILURE is not fatal.
bool ForbiddenHLine(Graph&, int16_t, int16_t, int16_t, int16_t) {
  ADD_FAILURE() << "HLine slot called";
  return false;
}
bool ForbiddenVLine(Graph&, int16_t, int16_t, int16_t, int16_t) {
  ADD_FAILURE() << "VLine slot called";
  return false;
}

// Coordinates are compared as uint16_t, so -5 counts as 65531 and sorts after 10: that run starts
// at 10, draws up to 639 and ends with the clipped call at 640. With both ends at -1 the only call
// is already clipped. The clipped call makes the result false but stays in the trace.
TEST_F(MemoryDriverTest, HLineOrdersItsEndsAsUnsignedAndStopsAtTheFirstClippedPixel) {
  struct Case {
    const char* Name;
    int16_t X1, X2;
    bool Result;
    int16_t FirstX, LastX;  // the calls made, the last one clipped when Result is false
  };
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

// Here -3 counts as 65533, so the run from -3 to 2 climbs from 2 to the first clipped line, 480.
// The two y values are adjacent arguments, whereas HLine takes y between its two x values.
TEST_F(MemoryDriverTest, VLineOrdersItsEndsAsUnsignedAndStopsAtTheFirstClippedPixel) {
  struct Case {
    const char* Name;
    int16_t Y1, Y2;
    bool Result;
    int16_t FirstY, LastY;
  };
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
  // The screen's own PutPixel refuses points off the screen and would end these runs long before
  // 0xFFFF.
  Screen.State.Driver.PutPixel = &AcceptAll;
  struct Case {
    const char* Name;
    std::function<bool(Graph&)> Draw;
    std::vector<PixelCall> Expected;
  };
  // After 0xFFFF, which is -1 here, a 16-bit counter returns to 0, so a loop that tests only
  // counter <= end would never stop. The second case makes 65536 calls, so the default PixelBudget
  // must be at least that large.
  const Case cases[] = {
      {"HLine up to 0xFFFF", [](Graph& g) { return GenericHLine(g, -3, 0, -1, 1); },
       Row(-3, -1, 0, 1)},
      {"HLine over all 65536 values", [](Graph& g) { return GenericHLine(g, 0, 2, -1, 1); },
       Row(0, -1, 2, 1)},
      {"VLine up to 0xFFFF", [](Graph& g) { return GenericVLine(g, 4, -1, -2, 1); },
       Column(4, -2, -1, 1)},
      {"Bar rows up to 0xFFFF",
       [](Graph& g) {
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

// Bar orders its two y values but hands x1 and x2 to the HLine slot as given, hence rows from 4 to
// 2. A false result from the slot ends the bar: between 490 and 477 it begins at 477, and the row
// at 480 is the last one tried.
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
  // The recorded slots still draw, so the pixel checks after the loop see the results of the same
  // calls.
  Screen.RecordSlots();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.HLineCalls.clear();
    GenericBar(Screen, c.X1, c.Y1, c.X2, c.Y2, 9);
    EXPECT_EQ(Screen.HLineCalls, c.Rows);
  }
  // The bar past the right edge drew ten pixels of its lowest row and nothing above.
  for (int x = 628; x < 640; ++x) {
    EXPECT_EQ(Screen.At(x, 10), x >= 630 ? 9 : 0) << x;
    EXPECT_EQ(Screen.At(x, 11), 0) << x;
  }
  EXPECT_EQ(Screen.At(1, 479), 9);
}

// Each step moves one pixel along the longer axis and rounds the other: from (0, 0) to (5, 2) the
// exact heights 0.4, 0.8, 1.2 and 1.6 become 0, 1, 1 and 2. A clipped first pixel is ignored, so a
// line may start at x = -1 and come in; a later clipped pixel ends it with false, as at x = 640.
TEST_F(MemoryDriverTest, LinePlotsItsPointsInOrder) {
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    bool Result;
    std::vector<PixelCall> Points;
  };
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
  EXPECT_TRUE(GenericLine(Screen, 9, 5, 7, 5, 2));
  EXPECT_TRUE(GenericLine(Screen, 2, 3, 2, 1, 2));
  // Both lines are given from the higher end to the lower, yet the points are expected in rising
  // order: straight runs start at the lower end, unlike the sloping lines above, which keep their
  // direction.
  std::vector<PixelCall> expected = Row(7, 9, 5, 2);
  for (const PixelCall& call : Column(2, 1, 3, 2)) expected.push_back(call);
  EXPECT_EQ(Screen.Trace, expected);
}

// These functions repeat the fixed coordinate and pass the ends on unsorted, so x = 4 with y from
// 6 to 5 becomes Line (4, 6, 4, 5). Their result is the one Line gives, false for the run that
// crosses x = 639.
TEST_F(MemoryDriverTest, LineBasedRunsCallTheLineSlot) {
  Screen.RecordSlots();
  EXPECT_TRUE(LineBasedHLine(Screen, 1, 2, 3, 5));
  EXPECT_TRUE(LineBasedVLine(Screen, 4, 6, 5, 5));
  EXPECT_FALSE(LineBasedHLine(Screen, 630, 0, 650, 5));
  const std::vector<RectCall> expected = {{1, 2, 3, 2, 5}, {4, 6, 4, 5, 5}, {630, 0, 650, 0, 5}};
  EXPECT_EQ(Screen.LineCalls, expected);
}

TEST_F(MemoryDriverTest, FrameRectWritesEveryOutlinePixelOnce) {
  // Each corner belongs to one edge, so a frame of 4 by 3 pixels takes 2 + 2 + 3 + 3 = 10 calls.
  // The order stays the same whichever opposite corners are passed.
  const std::vector<PixelCall> outline = {
      {11, 20, 6}, {12, 20, 6},                // bottom edge without its corners
      {13, 20, 6}, {13, 21, 6},                // right edge without its top corner
      {11, 22, 6}, {12, 22, 6}, {13, 22, 6},   // top edge without its left corner
      {10, 20, 6}, {10, 21, 6}, {10, 22, 6}};  // the whole left edge
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
  };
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
  EXPECT_EQ(Screen.At(11, 21), 0);
  EXPECT_EQ(Screen.At(12, 21), 0);
}

TEST_F(MemoryDriverTest, ClearViewportIsOneBarOverTheWholeScreen) {
  Screen.RecordSlots();
  Screen.Fill(3);
  GenericClearViewport(Screen, 12);
  EXPECT_EQ(Screen.BarCalls, (std::vector<RectCall>{{0, 0, 639, 479, 12}}));
  // ASSERT stops at the first wrong pixel, where EXPECT could report up to 307200 failures.
  for (uint8_t pixel : Screen.Pixels) ASSERT_EQ(pixel, 12);
}

// The eight symmetric points of one circle step, in the order they are plotted.
std::vector<std::pair<int, int>> Octants(int x, int y) {
  // When x is 0 or equals y, points coincide but are still plotted: Octants(0, 2) names four
  // points twice. The order matters because traces are compared as sequences.
  return {{y, -x}, {-x, y}, {-x, -y}, {-y, -x}, {-y, x}, {x, -y}, {y, x}, {x, y}};
}

// For each step x rises by one while y falls from the radius towards it: radius 3 gives (0, 3),
// (1, 3) and (2, 2). The result counts accepted PutPixel calls, repeats included. For radius 2 at
// the origin, points with a negative coordinate are clipped, which leaves 4 from the first step
// and 2 from the second, 6 in all.
TEST_F(MemoryDriverTest, CirclePlotsOctantsAndCountsThePointsInside) {
  std::vector<std::pair<int, int>> radius2;
  for (auto step : {std::pair{0, 2}, std::pair{1, 2}}) {
    for (auto point : Octants(step.first, step.second)) radius2.push_back(point);
  }
  std::vector<std::pair<int, int>> radius3;
  for (auto step : {std::pair{0, 3}, std::pair{1, 3}, std::pair{2, 2}}) {
    for (auto point : Octants(step.first, step.second)) radius3.push_back(point);
  }
  struct Case {
    const char* Name;
    int16_t Xc, Yc, Radius;
    std::vector<std::pair<int, int>> Offsets;
    uint16_t Result;
  };
  const Case cases[] = {
      {"radius 0: the centre eight times", 200, 100, 0, Octants(0, 0), 8},
      {"radius 1: the four neighbours twice", 200, 100, 1, Octants(0, 1), 8},
      {"radius 2", 100, 50, 2, radius2, 16},
      {"radius 3 ends on the diagonal", 200, 100, 3, radius3, 24},
      {"radius 2 at the origin counts only points inside", 0, 0, 2, radius2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    // No case returns 999, so the check below fails if the routine adds to an old count or does
    // not store its own.
    Screen.State.CircleCount = 999;
    std::vector<PixelCall> expected;
    for (const auto& [dx, dy] : c.Offsets) {
      expected.push_back({static_cast<int16_t>(c.Xc + dx), static_cast<int16_t>(c.Yc + dy), 14});
    }
    EXPECT_EQ(GenericCircle(Screen, c.Xc, c.Yc, c.Radius, 14), c.Result);
    EXPECT_EQ(Screen.State.CircleCount, c.Result);
    EXPECT_EQ(Screen.Trace, expected);
  }
  // Radius 2 wrote twelve distinct pixels around (100, 50) and left the centre alone.
  EXPECT_EQ(Screen.At(100, 50), 0);
  EXPECT_EQ(Screen.At(101, 51), 0);
  EXPECT_EQ(Screen.At(102, 51), 14);
}

// The four extremes come first, then each step plots four mirrored points. Repeats count again:
// the 2 by 1 ellipse makes 4 + 2 * 4 = 12 calls for 8 distinct pixels. Moved to the origin, 5 of
// those calls are inside: (0, 1), (1, 1) and three times (2, 0).
TEST_F(MemoryDriverTest, EllipsePlotsExtremesThenBothRegions) {
  struct Case {
    const char* Name;
    int16_t Xc, Yc, Rx, Ry;
    std::vector<PixelCall> Points;
    uint16_t Result;
  };
  const Case cases[] = {
      {"no radius: the centre four times", 50, 60, 0, 0,
       Points({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 50, 60, 5), 4},
      {"no y radius: the centre twice and the two x extremes", 50, 60, 3, 0,
       Points({{0, 0}, {0, 0}, {-3, 0}, {3, 0}}, 50, 60, 5), 4},
      {"wide: region 1 only", 50, 60, 2, 1,
       Points({{0, -1},
               {0, 1},
               {-2, 0},
               {2, 0},
               {1, 1},
               {-1, 1},
               {1, -1},
               {-1, -1},
               {2, 0},
               {-2, 0},
               {2, 0},
               {-2, 0}},
              50, 60, 5),
       12},
      {"tall: both regions", 50, 60, 1, 2,
       Points({{0, -2},
               {0, 2},
               {-1, 0},
               {1, 0},
               {1, 1},
               {-1, 1},
               {1, -1},
               {-1, -1},
               {1, 0},
               {-1, 0},
               {1, 0},
               {-1, 0}},
              50, 60, 5),
       12},
      {"at the origin counts only points inside", 0, 0, 2, 1,
       Points({{0, -1},
               {0, 1},
               {-2, 0},
               {2, 0},
               {1, 1},
               {-1, 1},
               {1, -1},
               {-1, -1},
               {2, 0},
               {-2, 0},
               {2, 0},
               {-2, 0}},
              0, 0, 5),
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Screen.Trace.clear();
    EXPECT_EQ(GenericEllipse(Screen, c.Xc, c.Yc, c.Rx, c.Ry, 5), c.Result);
    EXPECT_EQ(Screen.Trace, c.Points);
  }
}

TEST_F(MemoryDriverTest, EllipseWithLargeRadiiEnds) {
  // Radii large enough for 32-bit decision terms to wrap still give a finite outline.
  Screen.State.Driver.PutPixel = &AcceptAll;
  // AcceptAll throws beyond this many calls, so an endless outline fails EXPECT_NO_THROW. Trace is
  // not cleared between the two ellipses, which therefore share the budget.
  Screen.PixelBudget = 4'000'000;
  EXPECT_NO_THROW(GenericEllipse(Screen, 320, 240, 32767, 32767, 1));
  EXPECT_NO_THROW(GenericEllipse(Screen, 320, 240, -1, 200, 1));
}

TEST_F(MemoryDriverTest, EllipseWithATallRadiusStaysInsideItsBox) {
  // 2 * rx^2 * ry and the steps of px pass 2^31 here; every point must still lie within
  // xc +- rx and yc +- ry, and the outline reaches x = xc +- rx at the middle line.
  Screen.State.Driver.PutPixel = &AcceptAll;
  Screen.PixelBudget = 4'000'000;
  // The box spans x = 80 to 120 and y = -9031 to 8975. Both ranges fit int16_t, so a point outside
  // the box cannot be blamed on a wrapped coordinate.
  const int16_t xc = 100, yc = -28, rx = 20, ry = 9003;
  GenericEllipse(Screen, xc, yc, rx, ry, 13);
  ASSERT_FALSE(Screen.Trace.empty());
  int16_t widest = 0;
  for (const auto& point : Screen.Trace) {
    ASSERT_LE(std::abs(point.X - xc), rx) << point.X << "," << point.Y;
    ASSERT_LE(std::abs(point.Y - yc), ry) << point.X << "," << point.Y;
    widest = std::max<int16_t>(widest, static_cast<int16_t>(std::abs(point.X - xc)));
  }
  EXPECT_EQ(widest, rx);
}

TEST_F(MemoryDriverTest, CircleWithALargeRadiusKeepsItsShape) {
  // 2r and 4x pass 16 bits here; every point must still lie on the circle, within a pixel.
  Screen.State.Driver.PutPixel = &AcceptAll;
  Screen.PixelBudget = 4'000'000;
  // This radius keeps coordinates within int16_t, while 2r = 40000 and 4x, about 56568 at the
  // diagonal, lie beyond 32767.
  const int radius = 20000;
  GenericCircle(Screen, 0, 0, static_cast<int16_t>(radius), 1);
  // With an empty trace the loop below would pass without checking anything.
  ASSERT_FALSE(Screen.Trace.empty());
  for (const auto& point : Screen.Trace) {
    const double distance = std::hypot(static_cast<double>(point.X), static_cast<double>(point.Y));
    ASSERT_NEAR(distance, radius, 1.0) << point.X << "," << point.Y;
  }
}

// A scan steps outward while the colour matches and returns the last matching x. If the starting
// pixel does not match, that is one step behind the start: 98 for a right scan from 99, 100 for a
// left scan. The two ends then describe an empty run, so a caller should test the starting pixel
// first, as RecursiveFill does.
TEST_F(MemoryDriverTest, ScansFindTheEndsOfARun) {
  Screen.FillRect(100, 50, 120, 50, 3);
  Screen.FillRect(630, 60, 639, 60, 3);
  Screen.FillRect(0, 70, 5, 70, 3);
  struct Case {
    const char* Name;
    bool Left;
    int16_t X, Y, Colour;
    int16_t Result;
  };
  const Case cases[] = {
      {"left from the middle", true, 110, 50, 3, 100},
      {"right from the middle", false, 110, 50, 3, 120},
      {"colour compared by its low byte", false, 110, 50, 0x103, 120},
      {"left from the right edge", true, 639, 60, 3, 630},
      {"right to the right edge", false, 632, 60, 3, 639},
      {"left to the left edge", true, 4, 70, 3, 0},
      {"right from a pixel of another colour", false, 99, 50, 3, 98},
      {"left from a pixel of another colour", true, 99, 50, 3, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int16_t result = c.Left ? GenericScanLeft(Screen, c.X, c.Y, c.Colour)
                                  : GenericScanRight(Screen, c.X, c.Y, c.Colour);
    EXPECT_EQ(result, c.Result);
  }
}

class FloodFillTest : public MemoryDriverTest {
 protected:
  // Every pixel of colour `from` becomes `to` in the expected picture.
  std::vector<uint8_t> Recoloured(uint8_t from, uint8_t to) const {
    std::vector<uint8_t> picture(Screen.Pixels.begin(), Screen.Pixels.end());
    for (uint8_t& pixel : picture) {
      if (pixel == from) pixel = to;
    }
    return picture;
  }
  std::vector<uint8_t> Picture() const {
    return std::vector<uint8_t>(Screen.Pixels.begin(), Screen.Pixels.end());
  }
  // A fill takes either no memory or one block of 82 bytes for each of the lines -1 to 480, and
  // must give them back and clear SpanTable before it returns. The counts cover the whole test, so
  // pass the total. Sizes are compared only when blocks are expected, since an entry {82, 0} would
  // not equal an empty map.
  void ExpectEveryBlockReleased(int expectedBlocks) {
    EXPECT_EQ(Blocks.Allocs, expectedBlocks);
    EXPECT_EQ(Blocks.Frees, expectedBlocks);
    EXPECT_EQ(Blocks.BadFrees, 0);
    EXPECT_EQ(Blocks.LiveBlocks(), 0u);
    if (expectedBlocks > 0) {
      EXPECT_EQ(Blocks.SizeCounts, (std::map<uint16_t, int>{{82, expectedBlocks}}));
    }
    for (const SpanList* list : Screen.State.SpanTable) EXPECT_EQ(list, nullptr);
  }
  // A 30-tooth comb of colour 0 on colour 1: thirty spans on each line of the teeth.
  void DrawComb() {
    Screen.Fill(1);
    Screen.FillRect(10, 100, 129, 102, 0);
    for (int tooth = 0; tooth < 30; ++tooth) {
      Screen.FillRect(10 + 4 * tooth, 103, 11 + 4 * tooth, 140, 0);
    }
  }

  static constexpr int kBlocksPerFill = 482;  // lines -1 to 480
};

TEST_F(FloodFillTest, SeedOutsideTheScreenDoesNothing) {
  struct Case {
    const char* Name;
    int16_t X, Y;
  };
  const Case cases[] = {
      {"left", -1, 10}, {"right", 640, 10}, {"below", 10, -1}, {"above", 10, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GenericFloodFill(Screen, c.X, c.Y, 2);
  }
  EXPECT_TRUE(Screen.Trace.empty());
  ExpectEveryBlockReleased(0);
}

// The seed (11, 101) lies in the bar of the comb, which has colour 0. Colour 0x100 counts as the
// same one because only the low byte is compared.
TEST_F(FloodFillTest, FillWithTheRegionsOwnColourChangesNothingAndAsksForNoMemory) {
  struct Case {
    const char* Name;
    int16_t Colour;
  };
  const Case cases[] = {{"same colour", 0}, {"same low byte", 0x100}};
  DrawComb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GenericFloodFill(Screen, 11, 101, c.Colour);
  }
  EXPECT_TRUE(Screen.Trace.empty());
  ExpectEveryBlockReleased(0);
}

TEST_F(FloodFillTest, FillsExactlyTheBoundedRegion) {
  Screen.Fill(0);
  FrameRect(Screen, 20, 30, 60, 50, 4);
  Screen.FillRect(40, 31, 40, 45, 4);  // a wall hanging from the top, open at the bottom
  Screen.FillRect(200, 200, 210, 210, 0);
  const std::vector<uint8_t> before = Picture();
  Screen.Trace.clear();

  GenericFloodFill(Screen, 30, 40, 2);

  std::vector<uint8_t> expected = before;
  for (int y = 31; y <= 49; ++y) {
    for (int x = 21; x <= 59; ++x) {
      if (!(x == 40 && y <= 45)) expected[y * 640 + x] = 2;
    }
  }
  EXPECT_EQ(Picture(), expected);
  ExpectEveryBlockReleased(kBlocksPerFill);
}

// The wall at x = 300 has the full height, so the left part touches three screen edges, and the
// fill has to stop at lines -1 and 480.
TEST_F(FloodFillTest, RegionsReachTheScreenEdges) {
  Screen.FillRect(300, 0, 300, 479, 1);
  GenericFloodFill(Screen, 10, 10, 2);
  for (int y : {0, 240, 479}) {
    EXPECT_EQ(Screen.At(0, y), 2);
    EXPECT_EQ(Screen.At(299, y), 2);
    EXPECT_EQ(Screen.At(300, y), 1);
    EXPECT_EQ(Screen.At(301, y), 0);
    EXPECT_EQ(Screen.At(639, y), 0);
  }
  ExpectEveryBlockReleased(kBlocksPerFill);
}

// Blocks are taken for the whole height whatever the size of the region, so a single pixel still
// costs 482.
TEST_F(FloodFillTest, SinglePixelRegionReleasesItsBlocks) {
  Screen.Fill(1);
  Screen.At(5, 5) = 0;
  GenericFloodFill(Screen, 5, 5, 7);
  EXPECT_EQ(Screen.Trace, (std::vector<PixelCall>{{5, 5, 7}}));
  ExpectEveryBlockReleased(kBlocksPerFill);
}

// The teeth give 30 spans on a line, more than the 20 that RecursiveFill below keeps, so the rest
// can be known as done only by their new colour. Recoloured predicts the result because colour 0
// is one connected region.
TEST_F(FloodFillTest, LinesWithMoreSpansThanRecordedStillFillTheRegion) {
  DrawComb();
  const std::vector<uint8_t> expected = Recoloured(0, 2);
  GenericFloodFill(Screen, 70, 101, 2);
  EXPECT_EQ(Picture(), expected);
  ExpectEveryBlockReleased(kBlocksPerFill);
}

TEST_F(FloodFillTest, FillShownInTheRegionsColourEnds) {
  // On a 16-colour display colour 16 shows as 0, so the fill cannot mark what it has done.
  Screen.ColourMask = 0x0F;
  DrawComb();
  const std::vector<uint8_t> before = Picture();
  // Colour 16 differs from 0 as a byte, so the early exit for equal colours does not apply, yet 16
  // & 0x0F = 0 leaves the pixels as they were. The budget is there to turn a fill that keeps
  // revisiting them into a throw.
  Screen.PixelBudget = 1'000'000;
  EXPECT_NO_THROW(GenericFloodFill(Screen, 70, 101, 16));
  EXPECT_EQ(Picture(), before);
  ExpectEveryBlockReleased(kBlocksPerFill);
}

TEST_F(FloodFillTest, ExploresBelowBeforeAbovePixelByPixel) {
  Screen.Fill(1);
  Screen.FillRect(10, 10, 12, 10, 0);  // the starting pixel's run
  Screen.At(10, 9) = 0;
  Screen.At(10, 8) = 0;
  Screen.At(10, 11) = 0;
  Screen.At(12, 9) = 0;
  Screen.RecordSlots();
  GenericFloodFill(Screen, 11, 10, 2);
  const std::vector<RectCall> expected = {{10, 10, 12, 10, 2},
                                          {10, 9, 10, 9, 2},
                                          {10, 8, 10, 8, 2},
                                          {10, 11, 10, 11, 2},
                                          {12, 9, 12, 9, 2}};
  EXPECT_EQ(Screen.HLineCalls, expected);
}

// The fill written as plain recursion, with the same span records, to compare orders with.
class RecursiveFill {
 public:
  // Line y is kept at index y + 1, so the 482 lists cover y = -1 to 480.
  RecursiveFill(Graph& graph, uint8_t old, uint8_t fill)
      : graph_(graph), old_(old), fill_(fill), spans_(482) {
    Add(-1, 0, 639);
    Add(480, 0, 639);
  }
  // Fills the span around (x, y), then goes along it from left to right and finishes whatever
  // joins below and above each pixel before the next. Records are checked first; the colour test
  // catches filled spans that were not recorded.
  void FillLine(int16_t x, int16_t y) {
    for (const auto& [start, end] : spans_[y + 1]) {
      if (start <= x && x <= end) return;
    }
    if (graph_.GetPixel(x, y) != old_) return;
    // Both ends are measured before HLine recolours the span, since the scans look for old_.
    const int16_t l = graph_.ScanLeft(x, y, old_);
    const int16_t r = graph_.ScanRight(x, y, old_);
    graph_.HLine(l, y, r, fill_);
    // Recorded before the recursion, because the calls for the neighbouring lines look back at
    // this one.
    Add(y, l, r);
    for (int16_t i = l; i <= r; ++i) {
      FillLine(i, static_cast<int16_t>(y - 1));
      FillLine(i, static_cast<int16_t>(y + 1));
    }
  }

 private:
  void Add(int y, int16_t l, int16_t r) {
    // From the twenty-first span on, a line's spans are dropped without notice.
    if (spans_[y + 1].size() < 20) spans_[y + 1].emplace_back(l, r);
  }
  Graph& graph_;
  uint8_t old_;
  uint8_t fill_;
  std::vector<std::vector<std::pair<int16_t, int16_t>>> spans_;
};

TEST_F(FloodFillTest, VisitsSpansInTheOrderOfTheRecursiveFill) {
  // A 70 x 50 patch of scattered walls, with a comb beside it for lines of many spans.
  DrawComb();
  uint32_t seed = 12345;
  for (int y = 150; y < 200; ++y) {
    for (int x = 10; x < 80; ++x) {
      // Unsigned arithmetic wraps in a defined way, so the fixed seed gives the same patch on
      // every run. Remainders 0, 1 and 2 out of 10 become walls.
      seed = seed * 1103515245u + 12345u;
      Screen.At(x, y) = ((seed >> 16) % 10) < 3 ? 1 : 0;
    }
  }
  Screen.FillRect(10, 141, 11, 149, 0);  // joins the patch to the first tooth
  Screen.At(12, 150) = 0;
  // This is the seed pixel of both fills; had the generator left a wall here, there would be
  // nothing to fill.
  Screen.At(10, 150) = 0;
  const std::vector<uint8_t> before = Picture();
  Screen.RecordSlots();

  GenericFloodFill(Screen, 10, 150, 2);
  const std::vector<RectCall> worklistOrder = Screen.HLineCalls;
  const std::vector<uint8_t> filled = Picture();

  Screen.Pixels.fill(0);
  // Both fills must start from the same picture. The slots are still recorded, so the cleared list
  // then receives the calls of the recursive fill alone.
  std::copy(before.begin(), before.end(), Screen.Pixels.begin());
  Screen.HLineCalls.clear();
  RecursiveFill(Screen, 0, 2).FillLine(10, 150);

  // Makes sure that the orders compared are long ones, not two short or empty lists that agree
  // trivially.
  EXPECT_GT(worklistOrder.size(), 100u);
  EXPECT_EQ(worklistOrder, Screen.HLineCalls);
  EXPECT_EQ(filled, Picture());
}

TEST_F(FloodFillTest, LongWindingRegionNeedsNoDeepRecursion) {
  // One corridor winding up and down the whole screen: every column is a span of its own, so
  // a recursive fill would nest once per pixel, some 150,000 calls deep.
  Screen.Fill(0);
  for (int wall = 1; wall < 639; wall += 2) {
    const bool gapAtTop = (wall / 2) % 2 == 0;
    Screen.FillRect(wall, gapAtTop ? 0 : 1, wall, gapAtTop ? 478 : 479, 1);
  }
  const std::vector<uint8_t> expected = Recoloured(0, 2);
  GenericFloodFill(Screen, 0, 0, 2);
  EXPECT_EQ(Picture(), expected);
  ExpectEveryBlockReleased(kBlocksPerFill);
}

}  // namespace
}  // namespace kaldir
