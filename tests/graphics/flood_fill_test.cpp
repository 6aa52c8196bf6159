// The scans and the flood fill of the generic operations on a pixel driver in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "graphics/generic_primitives.hpp"
#include "graphics/memory_driver.hpp"

namespace kaldir {
namespace {

using testing::MemoryDriverTest;
using testing::PixelCall;
using testing::RectCall;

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
  // The scans return the last matching position and do not test the start separately. From x = 99,
  // which has another colour, the right scan gives 98 and the left scan 100: an empty run whose
  // ends have crossed.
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
    // This is a copy of the current picture, so take it before the fill. It suits only drawings in
    // which all pixels of `from` belong to one connected region.
    std::vector<uint8_t> picture(Screen.Pixels.begin(), Screen.Pixels.end());
    for (uint8_t& pixel : picture) {
      if (pixel == from) pixel = to;
    }
    return picture;
  }
  std::vector<uint8_t> Picture() const {
    return std::vector<uint8_t>(Screen.Pixels.begin(), Screen.Pixels.end());
  }
  void ExpectEveryBlockReleased(int expectedBlocks) {
    // The counters are compared with the total for the test, so this check fits a test that makes
    // a single successful fill, or none.
    EXPECT_EQ(Blocks.Allocs, expectedBlocks);
    EXPECT_EQ(Blocks.Frees, expectedBlocks);
    EXPECT_EQ(Blocks.BadFrees, 0);
    EXPECT_EQ(Blocks.LiveBlocks(), 0u);
    if (expectedBlocks > 0) {
      EXPECT_EQ(Blocks.SizeCounts, (std::map<uint16_t, int>{{82, expectedBlocks}}));
    }
    // A list left in the table would point at memory already given back.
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
  // Each seed lies just one step beyond an edge, and the fill must return before it asks for
  // memory or writes a pixel.
  const Case cases[] = {
      {"left", -1, 10}, {"right", 640, 10}, {"below", 10, -1}, {"above", 10, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GenericFloodFill(Screen, c.X, c.Y, 2);
  }
  EXPECT_TRUE(Screen.Trace.empty());
  ExpectEveryBlockReleased(0);
}

TEST_F(FloodFillTest, FillWithTheRegionsOwnColourChangesNothingAndAsksForNoMemory) {
  struct Case {
    const char* Name;
    int16_t Colour;
  };
  // Only the low byte of the colour counts: 0x100 has low byte 0, the colour of the comb, so it
  // must be treated like 0.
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

TEST_F(FloodFillTest, SinglePixelRegionReleasesItsBlocks) {
  Screen.Fill(1);
  // Writing through At does not enter the trace, so the single entry expected below comes from the
  // fill itself.
  Screen.At(5, 5) = 0;
  GenericFloodFill(Screen, 5, 5, 7);
  EXPECT_EQ(Screen.Trace, (std::vector<PixelCall>{{5, 5, 7}}));
  // The number of blocks does not depend on the size of the region: one pixel takes as many as
  // half the screen.
  ExpectEveryBlockReleased(kBlocksPerFill);
}

TEST_F(FloodFillTest, LinesWithMoreSpansThanRecordedStillFillTheRegion) {
  DrawComb();
  // The expectation is taken before the fill, while the region can still be told apart by its
  // colour 0.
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
  // The budget bounds the pixel operations, so a fill that went round for ever would end in an
  // exception instead of hanging the test.
  Screen.PixelBudget = 1'000'000;
  EXPECT_NO_THROW(GenericFloodFill(Screen, 70, 101, 16));
  EXPECT_EQ(Picture(), before);
  // The low byte of 16 differs from 0, so this fill is not turned away at the start like one in
  // the region's own colour, and it does take its blocks.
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
  RecursiveFill(Graph& graph, uint8_t old, uint8_t fill)
      : graph_(graph), old_(old), fill_(fill), spans_(482) {
    // Lines -1 and 480 count as filled across their whole width, so the recursion ends there
    // before it reads a pixel off the screen. The index is y + 1, which puts line -1 at 0.
    Add(-1, 0, 639);
    Add(480, 0, 639);
  }
  void FillLine(int16_t x, int16_t y) {
    // The recorded spans are looked at before the colour, so a recorded stretch is never entered
    // twice, whatever colour it shows.
    for (const auto& [start, end] : spans_[y + 1]) {
      if (start <= x && x <= end) return;
    }
    if (graph_.GetPixel(x, y) != old_) return;
    const int16_t l = graph_.ScanLeft(x, y, old_);
    const int16_t r = graph_.ScanRight(x, y, old_);
    graph_.HLine(l, y, r, fill_);
    // The span is recorded before the neighbours are visited, so their calls back into this line
    // end at the record.
    Add(y, l, r);
    for (int16_t i = l; i <= r; ++i) {
      FillLine(i, static_cast<int16_t>(y - 1));
      FillLine(i, static_cast<int16_t>(y + 1));
    }
  }

 private:
  void Add(int y, int16_t l, int16_t r) {
    // Spans after the twentieth on a line are dropped, and then only the changed colour stops a
    // second visit. The fill colour must therefore differ from the old one, or two adjoining
    // unrecorded spans would call each other without end.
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
  // The fixed seed gives the same walls on every run, about three pixels in ten. The digit is
  // taken from the upper bits because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (int y = 150; y < 200; ++y) {
    for (int x = 10; x < 80; ++x) {
      seed = seed * 1103515245u + 12345u;
      Screen.At(x, y) = ((seed >> 16) % 10) < 3 ? 1 : 0;
    }
  }
  Screen.FillRect(10, 141, 11, 149, 0);  // joins the patch to the first tooth
  Screen.At(12, 150) = 0;
  Screen.At(10, 150) = 0;
  const std::vector<uint8_t> before = Picture();
  Screen.RecordSlots();

  GenericFloodFill(Screen, 10, 150, 2);
  // The calls are copied because the list is cleared for the second fill, which runs on the same
  // screen from the restored picture.
  const std::vector<RectCall> worklistOrder = Screen.HLineCalls;
  const std::vector<uint8_t> filled = Picture();

  Screen.Pixels.fill(0);
  std::copy(before.begin(), before.end(), Screen.Pixels.begin());
  Screen.HLineCalls.clear();
  RecursiveFill(Screen, 0, 2).FillLine(10, 150);

  // This guards against a region so small that the two orders would agree by chance.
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
