#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/vga_driver.hpp"
#include "graphics/vga_harness.hpp"

// The planar driver's fast paths reach the adapter exactly as the plain ones do: text drawn
// without the slot table, and the adapter's ports taken once for a stretch of driver code
// whether or not port writes are recorded.

namespace kaldir::testing {
namespace {

// Text drawn with the planar driver in slot 0 must reach the adapter exactly as it does through
// the slot table: the same port writes, accesses and planes.
TEST(PlanarTextTest, DrawsAsThroughTheSlotTable) {
  struct Case {
    const char* Name;
    int16_t X, Y, Background, Foreground;
  };
  const Case cases[] = {{"opaque", 8, 200, 0, 15},
                        {"transparent background", 100, 479, kNoDraw, 12},
                        {"ink read back from the screen", 20, 50, -1, 4},
                        {"cut off at the right and bottom edges", 620, 3, 1, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto direct = std::make_unique<VgaRig>();
    auto throughSlot = std::make_unique<VgaRig>();
    for (VgaRig* rig : {direct.get(), throughSlot.get()}) {
      rig->Enter();
      SetDefaultFont(rig->G);
      rig->G.Bar(0, 0, 639, 479, 9);
      rig->Adapter.Mark();
    }
    throughSlot->G.State.Driver.PutPixel = [](Graph& g, int16_t x, int16_t y, int16_t colour) {
      return PlanarPutPixel(g, x, y, colour);
    };
    for (VgaRig* rig : {direct.get(), throughSlot.get()}) {
      OutTextXY(rig->G, c.X, c.Y, Text("Ab\xFE"), c.Background, c.Foreground);
    }
    EXPECT_EQ(direct->Adapter.PortWritesSinceMark(), throughSlot->Adapter.PortWritesSinceMark());
    EXPECT_FALSE(direct->Adapter.PortWritesSinceMark().empty());
    EXPECT_EQ(direct->Adapter.ReadsSinceMark(), throughSlot->Adapter.ReadsSinceMark());
    EXPECT_EQ(direct->Adapter.WritesSinceMark(), throughSlot->Adapter.WritesSinceMark());
    EXPECT_EQ(PlaneDifference(direct->Adapter, PlaneImage::Of(throughSlot->Adapter)), "");
    EXPECT_EQ(direct->G.State.CurrentPosition, throughSlot->G.State.CurrentPosition);
  }
}

// Compares two rigs after the same drawing: the port writes, the counts of accesses, the planes
// and the library's state must all agree.
void ExpectSameDrawing(const VgaRig& fast, const VgaRig& plain) {
  EXPECT_EQ(fast.Adapter.PortWritesSinceMark(), plain.Adapter.PortWritesSinceMark());
  EXPECT_EQ(fast.Adapter.ReadsSinceMark(), plain.Adapter.ReadsSinceMark());
  EXPECT_EQ(fast.Adapter.WritesSinceMark(), plain.Adapter.WritesSinceMark());
  EXPECT_EQ(fast.Adapter.Latches(), plain.Adapter.Latches());
  EXPECT_EQ(DriverRegisters::Of(fast.Adapter), DriverRegisters::Of(plain.Adapter));
  EXPECT_EQ(PlaneDifference(fast.Adapter, PlaneImage::Of(plain.Adapter)), "");
  EXPECT_EQ(fast.G.State.CurrentPosition, plain.G.State.CurrentPosition);
}

// A bar over the planar line runs its rows in one stretch; through an HLine slot that only
// forwards to the line, the rows go one call at a time, and both must reach the adapter alike.
TEST(PlanarBarTest, DrawsAsThroughTheSlotTable) {
  struct Case {
    const char* Name;
    int16_t X1, Y1, X2, Y2, Colour;
  };
  const Case cases[] = {{"a grid cell inside one byte column", 137, 200, 144, 193, 0},
                        {"whole bytes with ragged ends", 3, 10, 630, 40, 12},
                        {"corners given in reverse", 300, 99, 250, 60, 7},
                        {"one row", 8, 479, 15, 479, 14},
                        {"cut off at the left and top", -20, 470, 5, 500, 3},
                        {"ink read back from the screen", 40, 30, 70, 20, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto fast = std::make_unique<VgaRig>();
    auto plain = std::make_unique<VgaRig>();
    for (VgaRig* rig : {fast.get(), plain.get()}) {
      rig->Enter();
      rig->G.Line(0, 0, 639, 479, 9);
      rig->G.Line(0, 479, 639, 0, 5);
      rig->Adapter.Mark();
    }
    plain->G.State.Driver.HLine = [](Graph& g, int16_t x1, int16_t y, int16_t x2, int16_t colour) {
      return LineBasedHLine(g, x1, y, x2, colour);
    };
    for (VgaRig* rig : {fast.get(), plain.get()}) rig->G.Bar(c.X1, c.Y1, c.X2, c.Y2, c.Colour);
    EXPECT_FALSE(fast->Adapter.PortWritesSinceMark().empty());
    ExpectSameDrawing(*fast, *plain);
  }
}

// Pixels drawn through WithPixelWriter reach the adapter as the same pixels drawn through slot
// 0 one call at a time, with the planar driver's pixel inline or with any other slot 0.
TEST(PixelWriterTest, DrawsAsThroughTheSlotTable) {
  struct Pixel {
    int16_t X, Y, Colour;
  };
  const std::vector<Pixel> pixels = {{0, 0, 15},     {639, 479, 1}, {7, 8, 0},   {8, 8, 12},
                                     {100, 200, -1}, {640, 10, 4},  {10, -1, 4}, {321, 5, 0x1F}};
  for (const bool planarInSlot : {true, false}) {
    SCOPED_TRACE(planarInSlot ? "planar pixel inline" : "another slot 0");
    auto fast = std::make_unique<VgaRig>();
    auto plain = std::make_unique<VgaRig>();
    for (VgaRig* rig : {fast.get(), plain.get()}) {
      rig->Enter();
      rig->G.Bar(90, 190, 110, 210, 6);
      rig->Adapter.Mark();
      if (!planarInSlot) {
        rig->G.State.Driver.PutPixel = [](Graph& g, int16_t x, int16_t y, int16_t colour) {
          // Every pixel drawn twice, so that the slot's own work shows in the trace.
          PlanarPutPixel(g, x, y, colour);
          return PlanarPutPixel(g, y, x, colour);
        };
      }
    }
    WithPixelWriter(fast->G, [&](auto&& putPixel) {
      for (const Pixel& p : pixels) putPixel(p.X, p.Y, p.Colour);
    });
    for (const Pixel& p : pixels) plain->G.PutPixel(p.X, p.Y, p.Colour);
    EXPECT_FALSE(fast->Adapter.PortWritesSinceMark().empty());
    ExpectSameDrawing(*fast, *plain);
  }
}

TEST(PlanarPortsTest, RecordingChangesNothingButTheRecord) {
  struct Case {
    const char* Name;
    std::function<void(Graph&)> Draw;
  };
  const Case cases[] = {
      {"text", [](Graph& g) { OutTextXY(g, 12, 300, Text("Kaldir \x9B"), 1, 14); }},
      {"pixels",
       [](Graph& g) {
         for (int16_t x = 0; x < 40; ++x) g.PutPixel(x, static_cast<int16_t>(x * 3), x);
       }},
      {"lines",
       [](Graph& g) {
         g.Line(0, 0, 639, 479, 12);
         g.Line(5, 400, 300, 380, 3);
         g.HLine(3, 10, 200, 4);
         g.VLine(600, 10, 470, 9);
       }},
      {"bar", [](Graph& g) { g.Bar(10, 10, 17, 300, 2); }},
      {"clear", [](Graph& g) { g.ClearViewport(6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto recorded = std::make_unique<VgaRig>();
    auto unrecorded = std::make_unique<VgaRig>();
    for (VgaRig* rig : {recorded.get(), unrecorded.get()}) {
      rig->Enter();
      SetDefaultFont(rig->G);
      rig->G.Bar(0, 0, 639, 479, 5);
      rig->Adapter.Mark();
    }
    unrecorded->Adapter.SetRecording(false);
    c.Draw(recorded->G);
    c.Draw(unrecorded->G);
    EXPECT_FALSE(recorded->Adapter.PortWritesSinceMark().empty());
    EXPECT_TRUE(unrecorded->Adapter.PortWritesSinceMark().empty());
    EXPECT_EQ(unrecorded->Adapter.ReadsSinceMark(), recorded->Adapter.ReadsSinceMark());
    EXPECT_EQ(unrecorded->Adapter.WritesSinceMark(), recorded->Adapter.WritesSinceMark());
    EXPECT_EQ(unrecorded->Adapter.ChangeCount(), recorded->Adapter.ChangeCount());
    EXPECT_EQ(unrecorded->Adapter.Latches(), recorded->Adapter.Latches());
    EXPECT_EQ(DriverRegisters::Of(unrecorded->Adapter), DriverRegisters::Of(recorded->Adapter));
    EXPECT_EQ(PlaneDifference(unrecorded->Adapter, PlaneImage::Of(recorded->Adapter)), "");
  }
}

}  // namespace
}  // namespace kaldir::testing
