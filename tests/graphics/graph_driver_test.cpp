/*
 * Checks the state that drawing depends on: the clip test, the current position, the screen
 * geometry with its row offsets, and the table of driver slots. InstallDriver sets the geometry
 * and fills the table with the generic routines around a driver's own PutPixel and GetPixel. The
 * fixture tests start from an installed 640 x 480 screen and alter its state directly; the last
 * two build their own graph to observe it before and during the first installation.
 */
#include "graphics/graph_driver.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "memory_driver.hpp"

namespace kaldir {
namespace {

using testing::MemoryDriverTest;

// Reports a clipped pixel and draws nothing; the tests below use the address of this function to
// recognise it in the driver table.
bool NoPixel(Graph&, int16_t, int16_t, int16_t) { return false; }
uint8_t NoColour(Graph&, int16_t, int16_t) { return 0; }
void SomePalette(Graph&, int16_t, int32_t) {}

// The outputs receive the coordinates as uint16_t even when the point is outside. Negative values
// turn into large ones, -1 into 0xFFFF and -32768 into 0x8000, so they lie beyond the width or
// height just as 640 and 480 do.
TEST_F(MemoryDriverTest, ClipTestOnTheWholeScreen) {
  struct Case {
    const char* Name;
    int16_t X, Y;
    bool Inside;
    uint16_t Column, Line;
  };
  const Case cases[] = {
      {"origin", 0, 0, true, 0, 0},
      {"top right corner", 639, 479, true, 639, 479},
      {"one past the right edge", 640, 0, false, 640, 0},
      {"one past the top", 0, 480, false, 0, 480},
      {"left of the screen", -1, 0, false, 0xFFFF, 0},
      {"below the screen", 0, -1, false, 0, 0xFFFF},
      {"far negative", -32768, 5, false, 0x8000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Neither output is expected to be 1 in any case, so a value that was not written shows up.
    uint16_t column = 1;
    uint16_t line = 1;
    EXPECT_EQ(InViewport(Screen.State, c.X, c.Y, column, line), c.Inside);
    EXPECT_EQ(column, c.Column);
    EXPECT_EQ(line, c.Line);
  }
}

TEST_F(MemoryDriverTest, ClosedScreenClipsEveryPoint) {
  // What closing the graphics mode leaves behind.
  Screen.State.ScreenWidth = 0;
  // Only the size is set to zero and the rest of the state stays, so the clip test has to go by
  // the size. With no columns and no lines even the origin is outside.
  Screen.State.ScreenHeight = 0;
  uint16_t column = 0;
  uint16_t line = 0;
  EXPECT_FALSE(InViewport(Screen.State, 0, 0, column, line));
  EXPECT_FALSE(Screen.PutPixel(0, 0, 15));
  EXPECT_EQ(Screen.At(0, 0), 0);
  EXPECT_FALSE(MoveTo(Screen, 0, 0));
}

// A refused move changes neither coordinate: (700, 10) leaves (5, 7) in place although y = 10
// alone would be valid.
TEST_F(MemoryDriverTest, MoveToRecordsOnlyPointsInside) {
  struct Case {
    const char* Name;
    int16_t X, Y;
    bool Inside;
    Point16 After;
  };
  // Each case starts where the one before left CurrentPosition.
  const Case cases[] = {
      {"inside", 5, 7, true, {5, 7}},
      {"right of the screen", 700, 10, false, {5, 7}},
      {"negative y", 3, -2, false, {5, 7}},
      {"top right corner", 639, 479, true, {639, 479}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MoveTo(Screen, c.X, c.Y), c.Inside);
    EXPECT_EQ(Screen.State.CurrentPosition, c.After);
  }
}

// A BytesPerLine of 0 asks for width / 8, rounded down: 640 gives 80 and 100 gives 12. Heights
// above 768 are cut, and the viewport's top follows the cut height, so 1000 lines give a top of
// 767.
TEST_F(MemoryDriverTest, InstallDriverSetsGeometryAndRowOffsets) {
  struct Case {
    const char* Name;
    uint16_t Width, Height, BytesPerLine;
    uint16_t ExpectedBytesPerLine, ExpectedHeight;
    int16_t ExpectedRight, ExpectedTop;
  };
  const Case cases[] = {
      {"VGA geometry, bytes per line from the width", 640, 480, 0, 80, 480, 639, 479},
      {"explicit bytes per line kept", 640, 480, 100, 100, 480, 639, 479},
      {"width not a multiple of 8", 100, 10, 0, 12, 10, 99, 9},
      {"one line", 8, 1, 0, 1, 1, 7, 0},
      {"tallest screen the offsets allow", 640, 768, 0, 80, 768, 639, 767},
      {"taller screens are cut to 768 lines", 640, 1000, 0, 80, 768, 639, 767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The marker shows which entries the installation writes; the one just above the top line must
    // still hold it.
    Screen.State.RowOffset.fill(0xBEEF);
    InstallDriver(Screen, &NoPixel, &NoColour, c.Width, c.Height, c.BytesPerLine);
    const GraphState& state = Screen.State;
    EXPECT_EQ(state.ScreenWidth, c.Width);
    EXPECT_EQ(state.ScreenHeight, c.ExpectedHeight);
    EXPECT_EQ(state.BytesPerLine, c.ExpectedBytesPerLine);
    EXPECT_EQ(state.Viewport.Left, 0);
    EXPECT_EQ(state.Viewport.Bottom, 0);
    EXPECT_EQ(state.Viewport.Right, c.ExpectedRight);
    EXPECT_EQ(state.Viewport.Top, c.ExpectedTop);
    // The top line starts display memory; each line below it one line of bytes later.
    const uint16_t top = c.ExpectedHeight - 1;
    EXPECT_EQ(state.RowOffset[top], 0);
    EXPECT_EQ(state.RowOffset[0], static_cast<uint16_t>(top * c.ExpectedBytesPerLine));
    // A screen of kMaxScreenLines has no entry above its top line to look at.
    if (c.ExpectedHeight < kMaxScreenLines) {
      EXPECT_EQ(state.RowOffset[c.ExpectedHeight], 0xBEEF);
    }
    uint16_t column = 0;
    uint16_t line = 0;
    EXPECT_TRUE(InViewport(state, 0, static_cast<int16_t>(top), column, line));
    EXPECT_FALSE(InViewport(state, 0, static_cast<int16_t>(top + 1), column, line));
  }
}

TEST_F(MemoryDriverTest, VgaRowOffsets) {
  const GraphState& state = Screen.State;
  EXPECT_EQ(state.RowOffset[479], 0);
  EXPECT_EQ(state.RowOffset[478], 80);
  EXPECT_EQ(state.RowOffset[1], 38240);
  EXPECT_EQ(state.RowOffset[0], 38320);
}

TEST_F(MemoryDriverTest, InitDriverTableFillsGenericSlotsAndResetsCommonState) {
  GraphState& state = Screen.State;
  state.Driver = GraphDriver{};
  // The values from here on differ from the defaults, so the checks after the call prove a reset
  // and not merely an untouched state.
  state.CurrentPosition = {12, 34};
  state.PlaneMask = 0x0F;
  state.VideoSegment = 0;
  state.ColourMap[7] = 3;
  state.ColourMap[255] = 0;

  InitDriverTable(Screen, &NoPixel, &NoColour);

  const GraphDriver& d = state.Driver;
  EXPECT_EQ(d.PutPixel, &NoPixel);
  EXPECT_EQ(d.GetPixel, &NoColour);
  EXPECT_EQ(d.HLine, &GenericHLine);
  EXPECT_EQ(d.VLine, &GenericVLine);
  EXPECT_EQ(d.Bar, &GenericBar);
  EXPECT_EQ(d.Line, &GenericLine);
  EXPECT_EQ(d.OutTextCell, &GenericOutTextCell);
  EXPECT_EQ(d.ClearViewport, &GenericClearViewport);
  EXPECT_EQ(d.SetPaletteEntry, nullptr);
  EXPECT_EQ(d.ScanRight, &GenericScanRight);
  EXPECT_EQ(d.ScanLeft, &GenericScanLeft);
  EXPECT_EQ(d.FloodFill, &GenericFloodFill);
  EXPECT_EQ(d.Circle, &GenericCircle);
  EXPECT_EQ(d.Ellipse, &GenericEllipse);
  EXPECT_EQ(state.CurrentPosition, (Point16{0, 0}));
  EXPECT_EQ(state.PlaneMask, 0xFF);
  EXPECT_EQ(state.VideoSegment, 0xA000);
  EXPECT_EQ(state.ColourMap, GraphState::IdentityColourMap());

  // A palette setter a driver installed survives the next installation.
  state.Driver.SetPaletteEntry = &SomePalette;
  state.Driver.HLine = &LineBasedHLine;
  // Installing overwrites the line slots, so a driver with its own HLine must set it after this
  // call. SetPaletteEntry is the exception and is left as it was.
  InstallDriver(Screen, &NoPixel, &NoColour, 640, 480, 0);
  EXPECT_EQ(state.Driver.SetPaletteEntry, &SomePalette);
  EXPECT_EQ(state.Driver.HLine, &GenericHLine);
}

// Builds its own graph because the first installation itself has to be observed through the
// request log.
TEST(GraphInstallTest, SavedVideoModeIsTakenAtTheFirstInstallationOnly) {
  VgaAdapter adapter;
  VideoBios bios(adapter);
  bios.SetRequestLog(true);
  testing::CountingAllocator blocks;
  testing::MemoryGraph screen(adapter, bios, blocks);

  screen.Install();
  EXPECT_EQ(screen.State.SavedVideoMode, kTextMode);
  BiosRegisters query;
  // Function 0x0F of interrupt 0x10 asks the BIOS for the current video mode; the first
  // installation must make this request and no other.
  query.AX = 0x0F00;
  EXPECT_EQ(bios.Requests(), std::vector<BiosRegisters>{query});

  BiosRegisters setMode;
  setMode.AX = kPlanarMode;
  bios.Int10(setMode);
  ASSERT_EQ(bios.CurrentMode(), kPlanarMode);
  // Removes the mode change made by the test, so a request found later can only come from the
  // second installation.
  bios.ClearRequests();

  screen.Install();
  // The BIOS is in planar mode by now, so reading the mode again would have replaced the saved
  // text mode.
  EXPECT_EQ(screen.State.SavedVideoMode, kTextMode);
  EXPECT_TRUE(bios.Requests().empty());
}

// Without Install the size is zero, so the clip test refuses even the origin. The slots checked
// are still null and must not be called, while the colour map is already the identity.
TEST(GraphInstallTest, StateBeforeInstallation) {
  VgaAdapter adapter;
  VideoBios bios(adapter);
  testing::CountingAllocator blocks;
  Graph graph(adapter, bios, blocks);
  const GraphState& state = graph.State;
  EXPECT_EQ(state.ScreenWidth, 0);
  EXPECT_EQ(state.ScreenHeight, 0);
  EXPECT_EQ(state.FontBase, nullptr);
  EXPECT_EQ(state.FontHeight, 0);
  EXPECT_EQ(state.SavedVideoMode, 0);
  EXPECT_EQ(state.Driver.PutPixel, nullptr);
  EXPECT_EQ(state.Driver.Ellipse, nullptr);
  EXPECT_EQ(state.ColourMap, GraphState::IdentityColourMap());
  uint16_t column = 0;
  uint16_t line = 0;
  EXPECT_FALSE(InViewport(state, 0, 0, column, line));
}

}  // namespace
}  // namespace kaldir
