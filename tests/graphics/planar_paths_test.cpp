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
