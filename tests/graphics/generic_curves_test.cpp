// Circles and ellipses, drawn through the generic operations on a pixel driver in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/generic_primitives.hpp"
#include "graphics/memory_driver.hpp"
#include "graphics/pixel_traces.hpp"

namespace kaldir {
namespace {

using testing::AcceptAll;
using testing::MemoryDriverTest;
using testing::PixelCall;
using testing::Points;

// The eight symmetric points of one circle step, in the order they are plotted.
std::vector<std::pair<int, int>> Octants(int x, int y) {
  return {{y, -x}, {-x, y}, {-x, -y}, {-y, -x}, {-y, x}, {x, -y}, {y, x}, {x, y}};
}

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
  Screen.PixelBudget = 4'000'000;
  EXPECT_NO_THROW(GenericEllipse(Screen, 320, 240, 32767, 32767, 1));
  EXPECT_NO_THROW(GenericEllipse(Screen, 320, 240, -1, 200, 1));
}

TEST_F(MemoryDriverTest, EllipseWithATallRadiusStaysInsideItsBox) {
  // 2 * rx^2 * ry and the steps of px pass 2^31 here; every point must still lie within
  // xc +- rx and yc +- ry, and the outline reaches x = xc +- rx at the middle line.
  Screen.State.Driver.PutPixel = &AcceptAll;
  Screen.PixelBudget = 4'000'000;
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
  const int radius = 20000;
  GenericCircle(Screen, 0, 0, static_cast<int16_t>(radius), 1);
  ASSERT_FALSE(Screen.Trace.empty());
  for (const auto& point : Screen.Trace) {
    const double distance = std::hypot(static_cast<double>(point.X), static_cast<double>(point.Y));
    ASSERT_NEAR(distance, radius, 1.0) << point.X << "," << point.Y;
  }
}

}  // namespace
}  // namespace kaldir
