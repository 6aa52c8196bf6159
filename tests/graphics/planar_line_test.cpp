#include "graphics/planar_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "graphics/vga_harness.hpp"

namespace kaldir::testing {
namespace {

constexpr uint8_t kBackground = 9;

struct ScreenPixel {
  int X = 0;
  int Line = 0;  // screen line, 0 at the top
};

// Bresenham's line as the textbook gives it, walked from the left end, in screen lines.
std::vector<ScreenPixel> ReferenceLine(int x1, int line1, int x2, int line2) {
  // The walk starts at the left end whichever way the ends are given, so both orders yield the
  // same pixels even where the line passes midway between two of them.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(line1, line2);
  }
  const int dx = x2 - x1;
  const int dy = std::abs(line2 - line1);
  // A horizontal line gets -1 here, but its err stays at -dx and the step is not taken. For a
  // single point err is 0, and the step comes after the only pixel is stored.
  const int lineStep = line2 > line1 ? 1 : -1;
  std::vector<ScreenPixel> pixels;
  if (dx >= dy) {
    int err = 2 * dy - dx;
    int line = line1;
    for (int x = x1; x <= x2; ++x) {
      pixels.push_back({x, line});
      if (err >= 0) {
        line += lineStep;
        err -= 2 * dx;
      }
      err += 2 * dy;
    }
  } else {
    // The same walk with the axes exchanged: one pixel per screen line, and x moves right when err
    // is not negative. With dx 2 and dy 5, columns 0, 1 and 2 get two lines each.
    int err = 2 * dx - dy;
    int x = x1;
    for (int i = 0, line = line1; i <= dy; ++i, line += lineStep) {
      pixels.push_back({x, line});
      if (err >= 0) {
        ++x;
        err -= 2 * dy;
      }
      err += 2 * dx;
    }
  }
  return pixels;
}

// Every test draws on a screen of colour 9, with a pattern in the memory past the screen so
// that a stray write there shows too.
class PlanarLineTest : public VgaTest {
 protected:
  void SetUp() override {
    Enter();
    // ClearViewport fills with the complement of the colour it is given, so 15 - 9 = 6 leaves the
    // screen in colour 9.
    G.ClearViewport(15 - kBackground);
    for (int p = 0; p < kPlaneCount; ++p) {
      // 38400 is 80 bytes times 480 lines, the first byte past the screen. The pattern differs
      // from plane to plane, so a write into the wrong plane shows as well.
      for (std::size_t offset = 38400; offset < kPlaneSize; ++offset) {
        Adapter.SetPlaneByte(p, static_cast<uint16_t>(offset),
                             static_cast<uint8_t>(offset * 7 + p));
      }
    }
    // The copy has to include the pattern, and Mark follows so that the clear above is left out of
    // the recorded port writes and accesses.
    Background = PlaneImage::Of(Adapter);
    Adapter.Mark();
  }

  // The background with the given pixels, those on the screen only, in a colour.
  PlaneImage Expected(const std::vector<ScreenPixel>& pixels, uint8_t colour) const {
    PlaneImage image = Background;
    for (const ScreenPixel& p : pixels) {
      // The reference runs over the unclipped line, so pixels beyond the edges are dropped here
      // and not in ReferenceLine.
      if (p.X >= 0 && p.X < 640 && p.Line >= 0 && p.Line < 480) image.Set(p.X, p.Line, colour);
    }
    return image;
  }

  // Draws Line (x1, y1, x2, y2) on the background, and then the same with its ends exchanged,
  // and checks both against the reference pixels.
  void ExpectLikeReference(int x1, int y1, int x2, int y2, uint8_t colour) {
    // One image serves both directions: the driver has to pick the same pixels whichever end comes
    // first.
    const PlaneImage expected = Expected(ReferenceLine(x1, 479 - y1, x2, 479 - y2), colour);
    const auto ends = {std::pair{std::pair{x1, y1}, std::pair{x2, y2}},
                       std::pair{std::pair{x2, y2}, std::pair{x1, y1}}};
    for (const auto& [p, q] : ends) {
      SCOPED_TRACE(::testing::Message() << "Line (" << p.first << ", " << p.second << ", "
                                        << q.first << ", " << q.second << ")");
      Restore(Background);
      // With a plain colour the result is true even when the whole line lies off the screen.
      // Colour -1 differs, see ColourMinusOneGoesThroughColourMap.
      EXPECT_TRUE(G.Line(static_cast<int16_t>(p.first), static_cast<int16_t>(p.second),
                         static_cast<int16_t>(q.first), static_cast<int16_t>(q.second), colour));
      EXPECT_EQ(PlaneDifference(Adapter, expected), "");
      EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
    }
  }

  // Expected starts from a copy of this, so a test that draws more than once has to Restore it
  // before each drawing.
  PlaneImage Background;
};

TEST_F(PlanarLineTest, RunsMasksAndAccesses) {
  struct Run {
    int X1, X2, Line;
  };
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    std::vector<Run> Pixels;
    std::vector<uint8_t> BitMasks;  // every Bit Mask write, the final restore included
    uint64_t Accesses;              // bytes read and written back
  };
  // The leftmost pixel of a byte is bit 7. Columns 3 to 20 take 0x1F for columns 3 to 7, 0xFF for
  // the whole byte 8 to 15, and 0xF8 for 16 to 20. A horizontal line starting on a byte boundary
  // has no mask for a left part, and 0xFF is written for the middle even if no whole byte lies
  // there, as with columns 6 to 9. The sloped lines write one mask for each byte of a run, and a
  // vertical line sets its mask just once.
  const Case cases[] = {
      {"horizontal, three bytes", 3, 10, 20, 10, {{3, 20, 469}}, {0x1F, 0xFF, 0xF8, 0xFF}, 3},
      {"horizontal from a byte start", 8, 0, 12, 0, {{8, 12, 479}}, {0xFF, 0xF8, 0xFF}, 1},
      {"horizontal, ends exchanged", 12, 0, 8, 0, {{8, 12, 479}}, {0xFF, 0xF8, 0xFF}, 1},
      {"horizontal inside one byte", 2, 3, 5, 3, {{2, 5, 476}}, {0x3C, 0xFF}, 1},
      {"horizontal over two bytes", 6, 7, 9, 7, {{6, 9, 472}}, {0x03, 0xFF, 0xC0, 0xFF}, 2},
      {"whole screen line", 0, 100, 639, 100, {{0, 639, 379}}, {0xFF, 0xFF, 0xFF}, 80},
      {"x-major, three lines",
       0,
       0,
       20,
       2,
       {{0, 4, 479}, {5, 14, 478}, {15, 20, 477}},
       {0xF8, 0x07, 0xFE, 0x01, 0xF8, 0xFF},
       5},
      {"diagonal counts as x-major",
       0,
       479,
       3,
       476,
       {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
       {0x80, 0x40, 0x20, 0x10, 0xFF},
       4},
      {"y-major",
       0,
       0,
       2,
       5,
       {{0, 0, 479}, {0, 0, 478}, {1, 1, 477}, {1, 1, 476}, {2, 2, 475}, {2, 2, 474}},
       {0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0xFF},
       6},
      {"single point", 5, 5, 5, 5, {{5, 5, 474}}, {0x04, 0xFF}, 1},
      {"whole column, upward", 9, 0, 9, 479, {}, {0x40, 0xFF}, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Restore(Background);
    G.State.CurrentPosition = Point16{7, 8};
    std::vector<ScreenPixel> pixels;
    for (const Run& run : c.Pixels) {
      for (int x = run.X1; x <= run.X2; ++x) pixels.push_back({x, run.Line});
    }
    // An empty list stands for the full column at X1, to spare the table 480 entries.
    if (c.Pixels.empty()) {
      for (int r = 0; r < 480; ++r) pixels.push_back({c.X1, r});
    }
    Adapter.Mark();

    EXPECT_TRUE(G.Line(c.X1, c.Y1, c.X2, c.Y2, 4));
    EXPECT_EQ(PlaneDifference(Adapter, Expected(pixels, 4)), "");
    EXPECT_EQ(GraphicsWrites(8), c.BitMasks);
    EXPECT_EQ(Adapter.ReadsSinceMark(), c.Accesses);
    EXPECT_EQ(Adapter.WritesSinceMark(), c.Accesses);
    // Line must leave the current position alone, unlike PutPixel, which moves it.
    EXPECT_EQ(G.State.CurrentPosition, (Point16{7, 8}));
    EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
  }
}

TEST_F(PlanarLineTest, WholeRegisterTraceOfAHorizontalRun) {
  // Colour 20: Set/Reset takes the low byte and the adapter uses bits 0 to 3.
  EXPECT_TRUE(G.Line(3, 10, 20, 10, 20));
  // Each word holds the register index in its low byte and the value in its high byte: 0x1F08 puts
  // 0x1F into register 8. The first three writes set up Set/Reset, Enable Set/Reset and the
  // function select, the next three are the masks, and the last four restore the defaults.
  EXPECT_EQ(Adapter.PortWritesSinceMark(), (std::vector<PortWrite>{
                                               {kGraphicsIndexPort, 0x1400, true},
                                               {kGraphicsIndexPort, 0x0F01, true},
                                               {kGraphicsIndexPort, 0x0003, true},
                                               {kGraphicsIndexPort, 0x1F08, true},
                                               {kGraphicsIndexPort, 0xFF08, true},
                                               {kGraphicsIndexPort, 0xF808, true},
                                               {kGraphicsIndexPort, 0x0000, true},
                                               {kGraphicsIndexPort, 0x0001, true},
                                               {kGraphicsIndexPort, 0x0003, true},
                                               {kGraphicsIndexPort, 0xFF08, true},
                                           }));
  std::vector<ScreenPixel> pixels;
  for (int x = 3; x <= 20; ++x) pixels.push_back({x, 469});
  EXPECT_EQ(PlaneDifference(Adapter, Expected(pixels, 4)), "");
}

TEST_F(PlanarLineTest, RandomSegmentsMatchReferenceBothWays) {
  std::mt19937 random(1234567);
  std::uniform_int_distribution<int> column(0, 639);
  std::uniform_int_distribution<int> row(0, 479);
  // Kinds 0 to 3 bend the segment into a special shape; 4 and 5 leave it as drawn from the
  // generator.
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> colour(0, 15);
  for (int i = 0; i < 300; ++i) {
    int x1 = column(random), y1 = row(random), x2 = column(random), y2 = row(random);
    const int k = kind(random);
    if (k == 0) x2 = x1;                                          // vertical
    if (k == 1) y2 = y1;                                          // horizontal
    // The remainder is at most the height, so x never becomes the longer axis; heights below 40
    // give exact diagonals unless the right edge cuts them short.
    if (k == 2) x2 = std::min(639, x1 + std::abs(y2 - y1) % 40);  // short and steep
    if (k == 3) y2 = std::min(479, y1 + std::abs(x2 - x1) % 12);  // long and flat
    auto c = static_cast<uint8_t>(colour(random));
    // A line in the background's own colour would be invisible, and wrong pixels with it.
    if (c == kBackground) c = 0;
    SCOPED_TRACE(::testing::Message() << "segment " << i);
    ExpectLikeReference(x1, y1, x2, y2, c);
    // The checks in ExpectLikeReference do not end the test, so without this one fault could be
    // reported for hundreds of segments.
    if (HasFailure()) break;
  }
}

TEST_F(PlanarLineTest, EndPointsOffTheScreenAreClipped) {
  struct Case {
    const char* Name;
    int X1, Y1, X2, Y2;
  };
  const Case cases[] = {
      {"horizontal over both edges", -10, 5, 700, 5},
      {"horizontal left of the screen", -100, 5, -1, 5},
      {"horizontal right of the screen", 640, 5, 900, 5},
      {"horizontal above the top", 0, 480, 639, 480},
      {"horizontal below the bottom", 0, -1, 639, -1},
      {"horizontal, extreme ends", -32768, 100, 32767, 100},
      {"vertical over both edges", 5, -100, 5, 1000},
      {"vertical left of the screen", -1, 0, -1, 479},
      {"vertical right of the screen", 640, 0, 640, 479},
      {"vertical, extreme ends", 639, -32768, 639, 32767},
      {"diagonal into the screen", -50, -50, 100, 100},
      {"diagonal out over a corner", 600, 400, 700, 500},
      {"wholly off the screen", -300, -10, -20, -200},
      {"x-major across everything", -32768, 0, 32767, 479},
      {"y-major across everything", 0, -32768, 10, 32767},
      {"corner to corner far away", -32768, -32768, 32767, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectLikeReference(c.X1, c.Y1, c.X2, c.Y2, 4);
  }
}

TEST_F(PlanarLineTest, ColourMinusOneGoesThroughColourMap) {
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2;
    // False when the line meets a point off the screen; the pixels before that point stay drawn.
    bool Result;
    std::vector<ScreenPixel> Pixels;
  };
  const Case cases[] = {
      {"x-major", 0, 0, 5, 2, true, {{0, 479}, {1, 479}, {2, 478}, {3, 478}, {4, 477}, {5, 477}}},
      {"stops at the edge",
       636,
       5,
       650,
       5,
       false,
       {{636, 474}, {637, 474}, {638, 474}, {639, 474}}},
  };
  // With -1 each pixel is read and replaced by its ColourMap entry, so the background 9 has to
  // come out as 2.
  G.State.ColourMap[kBackground] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Restore(Background);
    EXPECT_EQ(G.Line(c.X1, c.Y1, c.X2, c.Y2, -1), c.Result);
    EXPECT_EQ(PlaneDifference(Adapter, Expected(c.Pixels, 2)), "");
    EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
  }
}

}  // namespace
}  // namespace kaldir::testing
