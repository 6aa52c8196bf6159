/*
 * Runs the VGA driver on an emulated adapter and video BIOS and checks what reaches them: BIOS
 * requests, port writes, counts of memory accesses and the contents of the planes. The tests
 * follow the driver's life from detection and mode setting through installation and closing to
 * pixels, clearing and the palette. Most of them prepare a screen, call Mark or ClearRequests to
 * start a new record, make one call and compare the record with a table. Cases that need another
 * adapter class or an untouched machine build a VgaRig of their own, while the others share the
 * fixture's. A rule checked throughout is that drawing ends with the registers at their defaults.
 */
#include "graphics/vga_driver.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/planar_line.hpp"
#include "graphics/vga_harness.hpp"

namespace kaldir::testing {
namespace {

// Registers that are not given are expected to be 0 in the request.
BiosRegisters Request(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  return BiosRegisters{ax, bx, cx, dx};
}

// The high byte of AX is the BIOS function and the low byte its argument, so 0x0012 is function 0,
// set mode, with mode 0x12. Function 0x12 takes its subfunction from BL, here 0x10.
const BiosRegisters kEgaInformation = Request(0x1200, 0xFF10);
const BiosRegisters kDisplayCombination = Request(0x1A00);
const BiosRegisters kGetVideoMode = Request(0x0F00);
const BiosRegisters kSetMode12 = Request(0x0012);

// One word written to the index port selects the register with its low byte and sets it with its
// high byte: MapMask(12) is 0x0C02.
PortWrite Sequencer(uint8_t index, uint8_t value) {
  return {kSequencerIndexPort, static_cast<uint16_t>(value << 8 | index), true};
}
PortWrite Graphics(uint8_t index, uint8_t value) {
  return {kGraphicsIndexPort, static_cast<uint16_t>(value << 8 | index), true};
}
// The Map Mask has one bit per plane and decides which planes a write reaches. That is why a
// colour can serve as its value.
PortWrite MapMask(uint8_t value) { return Sequencer(2, value); }
// Pixels whose bit is 0 are written back from the latches, so a read of the byte has to come
// before a masked write.
PortWrite BitMask(uint8_t value) { return Graphics(8, value); }
// Picks the single plane that the next read returns, so reading a colour takes one such write per
// plane.
PortWrite ReadMap(uint8_t plane) { return Graphics(4, plane); }

// The slots are listed by hand, so a slot added to GraphDriver has to be added here to be checked.
bool AllSlotsEmpty(const GraphDriver& d) {
  return d.PutPixel == nullptr && d.GetPixel == nullptr && d.HLine == nullptr &&
         d.VLine == nullptr && d.Bar == nullptr && d.Line == nullptr && d.OutTextCell == nullptr &&
         d.ClearViewport == nullptr && d.SetPaletteEntry == nullptr && d.ScanRight == nullptr &&
         d.ScanLeft == nullptr && d.FloodFill == nullptr && d.Circle == nullptr &&
         d.Ellipse == nullptr;
}

TEST(DetectTest, AnswersOfEachAdapterClass) {
  struct Case {
    const char* Name;
    AdapterClass Class;
    bool Ega;
    bool Vga;
    std::vector<BiosRegisters> VgaRequests;
  };
  const Case cases[] = {
      {"VGA", AdapterClass::Vga, true, true, {kEgaInformation, kDisplayCombination}},
      {"EGA only", AdapterClass::EgaOnly, true, false, {kEgaInformation, kDisplayCombination}},
      {"none", AdapterClass::None, false, false, {kEgaInformation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_unique<VgaRig>(c.Class);
    EXPECT_EQ(DetectEGA(rig->G), c.Ega);
    // Drops the request made by DetectEGA, so that the list below holds those of DetectVGA alone.
    rig->Bios.ClearRequests();
    EXPECT_EQ(DetectVGA(rig->G), c.Vga);
    // DetectVGA asks for the EGA information first and goes on to the display combination only if
    // that succeeds, hence the single request without an adapter.
    EXPECT_EQ(rig->Bios.Requests(), c.VgaRequests);
  }
}

TEST(InitGraphTest, BiosRequestsInOrder) {
  struct Case {
    const char* Name;
    int EarlierInitGraphs;
    bool CloseBefore;
    std::vector<BiosRegisters> Expected;
  };
  // The first two requests come from the VGA detection, and the rest are those that SetPlanarMode
  // makes. The current mode is asked for only while none is saved. Asking again from graphics
  // would save mode 0x12 and lose the text mode to return to; CloseGraph keeps the saved mode, so
  // the third case does not ask either.
  const Case cases[] = {
      {"first installation",
       0,
       false,
       {kEgaInformation, kDisplayCombination, kEgaInformation, kGetVideoMode, kSetMode12}},
      {"again while in graphics",
       1,
       false,
       {kEgaInformation, kDisplayCombination, kEgaInformation, kSetMode12}},
      {"again after CloseGraph",
       1,
       true,
       {kEgaInformation, kDisplayCombination, kEgaInformation, kSetMode12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_unique<VgaRig>();
    for (int i = 0; i < c.EarlierInitGraphs; ++i) {
      ASSERT_TRUE(InitGraph(rig->G));
      // Leaves a lit pixel and a moved position behind, so that the checks on both below can fail.
      rig->G.PutPixel(5, 5, 9);
    }
    if (c.CloseBefore) CloseGraph(rig->G);
    rig->Bios.ClearRequests();

    EXPECT_TRUE(InitGraph(rig->G));
    EXPECT_EQ(rig->Bios.Requests(), c.Expected);
    EXPECT_EQ(rig->Bios.CurrentMode(), kPlanarMode);
    EXPECT_EQ(rig->G.State.SavedVideoMode, kTextMode);
    // The mode switch clears the screen and the installation resets the position.
    EXPECT_EQ(rig->Adapter.PixelColour(5, 474), 0);
    EXPECT_EQ(rig->G.State.CurrentPosition, (Point16{0, 0}));
    EXPECT_EQ(DriverRegisters::Of(rig->Adapter), kDefaultRegisters);
  }
}

TEST(InitGraphTest, WithoutVgaChangesNothing) {
  struct Case {
    const char* Name;
    AdapterClass Class;
    // 0 means that no mode is saved. The 7 shows that a failed installation keeps an older value
    // too.
    uint8_t SavedModeBefore;
    std::vector<BiosRegisters> Expected;
  };
  const Case cases[] = {
      {"EGA only", AdapterClass::EgaOnly, 0, {kEgaInformation, kDisplayCombination}},
      {"no EGA-class adapter", AdapterClass::None, 0, {kEgaInformation}},
      {"none, a mode saved before", AdapterClass::None, 7, {kEgaInformation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_unique<VgaRig>(c.Class);
    rig->G.State.SavedVideoMode = c.SavedModeBefore;
    // Setting a mode clears the screen, so this byte survives only if no mode was set.
    rig->Adapter.SetPlaneByte(2, 100, 0x5A);

    EXPECT_FALSE(InitGraph(rig->G));
    EXPECT_EQ(rig->Bios.Requests(), c.Expected);
    EXPECT_TRUE(AllSlotsEmpty(rig->G.State.Driver));
    EXPECT_EQ(rig->G.State.SavedVideoMode, c.SavedModeBefore);
    EXPECT_EQ(rig->G.State.ScreenWidth, 0);
    EXPECT_EQ(rig->G.State.ScreenHeight, 0);
    EXPECT_EQ(rig->Bios.CurrentMode(), kTextMode);
    EXPECT_EQ(rig->Adapter.PlaneByte(2, 100), 0x5A);
  }
}

TEST_F(VgaTest, InitGraphInstallsGeometryAndSlots) {
  ASSERT_TRUE(InitGraph(G));
  const GraphState& s = G.State;
  EXPECT_EQ(s.ScreenWidth, 640);
  EXPECT_EQ(s.ScreenHeight, 480);
  EXPECT_EQ(s.BytesPerLine, 80);
  EXPECT_EQ(s.PlaneCount, 4);
  EXPECT_EQ(s.PlaneMask, 0xFF);
  EXPECT_EQ(s.VideoSegment, 0xA000);
  // Library y counts upward, so the offset is (479 - y) * 80: 38320 for the bottom row 0, 239 * 80
  // = 19120 for row 240, and 0 for the top row.
  EXPECT_EQ(s.RowOffset[0], 38320);
  EXPECT_EQ(s.RowOffset[240], 19120);
  EXPECT_EQ(s.RowOffset[479], 0);
  EXPECT_EQ(s.Viewport.Left, 0);
  EXPECT_EQ(s.Viewport.Bottom, 0);
  EXPECT_EQ(s.Viewport.Right, 639);
  EXPECT_EQ(s.Viewport.Top, 479);

  const GraphDriver& d = s.Driver;
  EXPECT_EQ(d.PutPixel, &PlanarPutPixel);
  EXPECT_EQ(d.GetPixel, &PlanarGetPixel);
  // The horizontal and vertical slots hold functions that forward to the Line slot, so they end in
  // PlanarLine as well.
  EXPECT_EQ(d.HLine, &LineBasedHLine);
  EXPECT_EQ(d.VLine, &LineBasedVLine);
  EXPECT_EQ(d.Bar, &GenericBar);
  EXPECT_EQ(d.Line, &PlanarLine);
  EXPECT_EQ(d.OutTextCell, &GenericOutTextCell);
  EXPECT_EQ(d.ClearViewport, &PlanarClear);
  // SetPlanarMode by itself installs SetPaletteRegister here; InitGraph puts the DAC setter in its
  // place.
  EXPECT_EQ(d.SetPaletteEntry, &SetDacRegister);
  EXPECT_EQ(d.Circle, &GenericCircle);
}

TEST(SetPlanarModeTest, ResultAndPaletteSetter) {
  struct Case {
    const char* Name;
    AdapterClass Class;
    bool Result;
    GraphDriver::SetPaletteEntryFn Slot8;
    std::vector<BiosRegisters> Expected;
  };
  // SetPlanarMode asks only for the EGA information, not the display combination. An EGA therefore
  // passes here although InitGraph refuses it.
  const Case cases[] = {
      {"VGA",
       AdapterClass::Vga,
       true,
       &SetPaletteRegister,
       {kEgaInformation, kGetVideoMode, kSetMode12}},
      {"EGA only",
       AdapterClass::EgaOnly,
       true,
       &SetPaletteRegister,
       {kEgaInformation, kGetVideoMode, kSetMode12}},
      {"none", AdapterClass::None, false, nullptr, {kEgaInformation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_unique<VgaRig>(c.Class);
    EXPECT_EQ(SetPlanarMode(rig->G, 0x12, 640, 480), c.Result);
    EXPECT_EQ(rig->G.State.Driver.SetPaletteEntry, c.Slot8);
    // On failure the slots stay empty, as the mode is neither asked for nor set.
    EXPECT_EQ(rig->G.State.Driver.Line, c.Result ? &PlanarLine : nullptr);
    EXPECT_EQ(rig->Bios.Requests(), c.Expected);
  }
}

TEST(CloseGraphTest, ReturnsToSavedMode) {
  struct Case {
    const char* Name;
    uint8_t SavedMode;
    std::vector<BiosRegisters> Expected;
    uint8_t ModeAfter;
  };
  // The saved mode goes into the low byte of AX with function 0. With 0 saved there is no request
  // at all, and the display stays in the planar mode.
  const Case cases[] = {
      {"saved text mode 3", 3, {Request(0x0003)}, kTextMode},
      {"nothing saved", 0, {}, kPlanarMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_unique<VgaRig>();
    rig->Enter();
    // Replaces whatever Enter left as the saved mode, so that the case alone decides it.
    rig->G.State.SavedVideoMode = c.SavedMode;

    CloseGraph(rig->G);
    EXPECT_EQ(rig->Bios.Requests(), c.Expected);
    EXPECT_EQ(rig->Bios.CurrentMode(), c.ModeAfter);
    EXPECT_EQ(rig->G.State.ScreenWidth, 0);
    EXPECT_EQ(rig->G.State.ScreenHeight, 0);
    EXPECT_EQ(rig->G.State.SavedVideoMode, c.SavedMode);
    // The slots stay installed after closing, so later calls still run the planar functions, and
    // the screen size of 0 is what stops them.
    EXPECT_EQ(rig->G.State.Driver.Line, &PlanarLine);

    // Every point now fails the clip test, and the clear has no bytes left to write.
    rig->Adapter.Mark();
    EXPECT_FALSE(rig->G.PutPixel(1, 1, 3));
    EXPECT_EQ(rig->G.GetPixel(1, 1), 0);
    rig->G.ClearViewport(0);
    EXPECT_EQ(rig->Adapter.WritesSinceMark(), 0u);
    EXPECT_EQ(rig->Adapter.ReadsSinceMark(), 0u);
  }
}

TEST_F(VgaTest, PutPixelThenGetPixelOnBlackScreen) {
  Enter();
  PlaneImage expected = PlaneImage::Of(Adapter);
  expected.Set(10, 479, 12);

  EXPECT_TRUE(G.PutPixel(10, 0, 12));
  // Column 10 is bit 2 from the left of its byte, mask 0x80 >> 2 = 0x20. The single read fills the
  // latches. The first write clears the pixel in all planes, for which PutPixel relies on the Map
  // Mask being 0x0F already; the second sets it in the planes of colour 12. The last two port
  // writes restore the defaults.
  EXPECT_EQ(Adapter.PortWritesSinceMark(),
            (std::vector<PortWrite>{BitMask(0x20), MapMask(12), MapMask(0x0F), BitMask(0xFF)}));
  EXPECT_EQ(Adapter.ReadsSinceMark(), 1u);
  EXPECT_EQ(Adapter.WritesSinceMark(), 2u);
  EXPECT_EQ(G.State.CurrentPosition, (Point16{10, 0}));
  EXPECT_EQ(PlaneDifference(Adapter, expected), "");

  Adapter.Mark();
  EXPECT_EQ(G.GetPixel(10, 0), 12);
  // The planes are read from 3 down to 0, one bit of the colour from each: 1, 1, 0, 0 make 12.
  EXPECT_EQ(Adapter.PortWritesSinceMark(),
            (std::vector<PortWrite>{ReadMap(3), ReadMap(2), ReadMap(1), ReadMap(0)}));
  EXPECT_EQ(Adapter.ReadsSinceMark(), 4u);
  EXPECT_EQ(Adapter.WritesSinceMark(), 0u);
  EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
}

// The byte at columns 8 to 15 of the bottom line holds eight different colours, so a write to
// one pixel that disturbs its neighbours shows.
class PatternedByteTest : public VgaTest {
 protected:
  // Column 8 + i gets kColours[i]. None of them is 0, so a neighbour that is cleared by mistake is
  // noticed.
  static constexpr uint8_t kColours[8] = {1, 2, 12, 4, 5, 6, 7, 8};

  void SetUp() override {
    Enter();
    for (int16_t i = 0; i < 8; ++i) G.PutPixel(static_cast<int16_t>(8 + i), 0, kColours[i]);
    Adapter.Mark();
  }
};

TEST_F(PatternedByteTest, PutPixelColoursAndRegisterWrites) {
  struct Case {
    const char* Name;
    int16_t X, Y, Colour;
    // Both 0 leaves the map as it was, since entry 0 already holds 0 after the reset.
    uint8_t MappedFrom, MappedTo;  // a ColourMap entry changed for the case
    bool Result;
    int ExpectedColour;  // at (X, screen line 479 - Y); -1 when nothing may change
    std::vector<PortWrite> Writes;
  };
  const std::vector<PortWrite> none;
  const std::vector<PortWrite> readAll = {ReadMap(3), ReadMap(2), ReadMap(1), ReadMap(0)};
  // Builds the port writes of one drawn pixel. The plane reads that colour -1 needs go in front,
  // since the old colour must be known before the Map Mask can be chosen.
  auto put = [](uint8_t bitMask, uint8_t mapMask, const std::vector<PortWrite>& before = {}) {
    std::vector<PortWrite> writes = before;
    writes.insert(writes.end(), {BitMask(bitMask), MapMask(mapMask), MapMask(0x0F), BitMask(0xFF)});
    return writes;
  };
  // The low byte of the colour goes to the Map Mask uncut and the adapter uses its low four bits:
  // -2 is written as 0xFE and shows as 14. With -1, column 10 holds 12, which the changed map
  // turns into 7. Clipped points reach no port, even with -1.
  const Case cases[] = {
      {"colour 16 is black", 11, 0, 16, 0, 0, true, 0, put(0x10, 0x10)},
      {"colour 31 is white", 11, 0, 31, 0, 0, true, 15, put(0x10, 0x1F)},
      {"colour -2 is 14", 11, 0, -2, 0, 0, true, 14, put(0x10, 0xFE)},
      {"colour 0 on the last bit", 15, 0, 0, 0, 0, true, 0, put(0x01, 0x00)},
      {"colour -1 through ColourMap", 10, 0, -1, 12, 7, true, 7, put(0x20, 7, readAll)},
      {"colour -1, identity map", 10, 0, -1, 0, 0, true, 12, put(0x20, 12, readAll)},
      {"right of the screen", 640, 0, 3, 0, 0, false, -1, none},
      {"left of the screen", -1, 0, 3, 0, 0, false, -1, none},
      {"above the screen", 8, 480, 3, 0, 0, false, -1, none},
      {"below the screen, colour -1", 8, -1, -1, 0, 0, false, -1, none},
  };
  const PlaneImage before = PlaneImage::Of(Adapter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Restore(before);
    // Undoes the entry changed by the case before, which would otherwise still apply to the
    // identity case.
    ResetColourMap(G.State);
    G.State.ColourMap[c.MappedFrom] = c.MappedTo;
    G.State.CurrentPosition = Point16{3, 4};
    PlaneImage expected = before;
    if (c.ExpectedColour >= 0) expected.Set(c.X, 479 - c.Y, static_cast<uint8_t>(c.ExpectedColour));
    // Comes after Restore and the building of the expected image, so that only PutPixel is
    // counted.
    Adapter.Mark();

    EXPECT_EQ(G.PutPixel(c.X, c.Y, c.Colour), c.Result);
    EXPECT_EQ(Adapter.PortWritesSinceMark(), c.Writes);
    EXPECT_EQ(Adapter.WritesSinceMark(), c.Result ? 2u : 0u);
    // The position follows a drawn pixel but stays where it was when the point is clipped.
    EXPECT_EQ(G.State.CurrentPosition, (c.Result ? Point16{c.X, c.Y} : Point16{3, 4}));
    EXPECT_EQ(PlaneDifference(Adapter, expected), "");
    EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
  }
}

TEST_F(PatternedByteTest, GetPixel) {
  struct Case {
    int16_t X, Y;
    uint8_t Expected;
    // A point outside returns 0, the same as a black pixel, so only the missing port writes and
    // reads tell the two apart.
    bool Inside;
  };
  const Case cases[] = {
      {8, 0, 1, true},    {10, 0, 12, true},  {15, 0, 8, true},  {9, 1, 0, true},
      {640, 0, 0, false}, {0, 480, 0, false}, {-1, 0, 0, false}, {0, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.X << ", " << c.Y << ")");
    G.State.CurrentPosition = Point16{3, 4};
    Adapter.Mark();
    EXPECT_EQ(G.GetPixel(c.X, c.Y), c.Expected);
    const std::vector<PortWrite> reads = {ReadMap(3), ReadMap(2), ReadMap(1), ReadMap(0)};
    EXPECT_EQ(Adapter.PortWritesSinceMark(), c.Inside ? reads : std::vector<PortWrite>{});
    EXPECT_EQ(Adapter.ReadsSinceMark(), c.Inside ? 4u : 0u);
    EXPECT_EQ(G.State.CurrentPosition, (Point16{3, 4}));
    EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
  }
}

TEST(PlanarClearTest, WholeScreenTakesTheComplement) {
  struct Case {
    int16_t Colour;
    uint8_t Expected;  // for colour -1: what ColourMap turns the black pixels into
  };
  // Only the low four bits count, and the screen gets their complement: 37 & 15 = 5 gives 10, and
  // 16 counts as 0 and gives 15. With -1 nothing is complemented; each pixel goes through
  // ColourMap.
  const Case cases[] = {{16, 15}, {0, 15}, {15, 0}, {5, 10}, {37, 10}, {-1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ClearViewport(" << c.Colour << ")");
    auto rig = std::make_unique<VgaRig>();
    rig->Enter();
    // A few pixels of other colours, and marks in memory just past the screen.
    rig->G.PutPixel(0, 0, 3);
    rig->G.PutPixel(639, 479, 14);
    rig->G.PutPixel(300, 200, 6);
    for (int p = 0; p < kPlaneCount; ++p) {
      // 38400 is the first byte after the 480 lines of 80 bytes and 65535 the last one a 16-bit
      // offset reaches, so a clear that runs on too far changes a mark.
      rig->Adapter.SetPlaneByte(p, 38400, 0xA5);
      rig->Adapter.SetPlaneByte(p, 65535, 0x3C);
    }
    if (c.Colour == -1) rig->G.State.ColourMap[0] = c.Expected;

    // Has to be built before the clear, because for -1 it depends on the old colours.
    PlaneImage expected = PlaneImage::Of(rig->Adapter);
    for (int r = 0; r < 480; ++r) {
      for (int x = 0; x < 640; ++x) {
        const uint8_t old = rig->Adapter.PixelColour(x, r);
        expected.Set(x, r, c.Colour == -1 ? rig->G.State.ColourMap[old] : c.Expected);
      }
    }
    rig->Adapter.Mark();

    rig->G.ClearViewport(c.Colour);
    EXPECT_EQ(PlaneDifference(rig->Adapter, expected), "");
    EXPECT_EQ(DriverRegisters::Of(rig->Adapter), kDefaultRegisters);
    if (c.Colour != -1) {
      const auto k = static_cast<uint8_t>(c.Colour & 0x0F);
      // Two passes make the complement: the planes in k are filled with zeros, then the others
      // with ones. For k = 5, planes 0 and 2 are cleared and planes 1 and 3 set, which is colour
      // 10.
      EXPECT_EQ(rig->Adapter.PortWritesSinceMark(),
                (std::vector<PortWrite>{MapMask(k), MapMask(k ^ 0x0F), MapMask(0x0F)}));
      // Each pass writes 2 * 19200 = 38400 bytes. Whole bytes are replaced, so the latches are not
      // needed and nothing is read.
      EXPECT_EQ(rig->Adapter.WritesSinceMark(), 2u * 2u * 19200u);
      EXPECT_EQ(rig->Adapter.ReadsSinceMark(), 0u);
    }
  }
}

TEST_F(VgaTest, PaletteSetters) {
  struct Case {
    const char* Name;
    GraphDriver::SetPaletteEntryFn Setter;
    int16_t Index;
    // A palette register takes the low six bits. For a DAC register, bits 12 to 17 are red, 6 to
    // 11 green and 0 to 5 blue.
    int32_t Value;
    BiosRegisters Expected;
  };
  // The palette register request has the value in BH and the index in BL: 0x1FF is cut to 0x3F,
  // giving 0x3F05. The DAC request has red in DH, green in CH and blue in CL, so 0x2A, 0x15 and
  // 0x3F become CX 0x153F and DX 0x2A00. In both, only the low byte of the index is used.
  const Case cases[] = {
      {"palette register, six low bits", &SetPaletteRegister, 5, 0x1FF, Request(0x1000, 0x3F05)},
      {"palette register, low byte of index", &SetPaletteRegister, 0x10F, 0x12,
       Request(0x1000, 0x120F)},
      {"colour register", &SetDacRegister, 3, (0x2A << 12) | (0x15 << 6) | 0x3F,
       Request(0x1010, 0x0003, 0x153F, 0x2A00)},
      {"colour register, high bits ignored", &SetDacRegister, 0x1FF,
       static_cast<int32_t>(0xFFFC0000u | (0x01 << 12) | (0x02 << 6) | 0x03),
       Request(0x1010, 0x00FF, 0x0203, 0x0100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bios.ClearRequests();
    c.Setter(G, c.Index, c.Value);
    EXPECT_EQ(Bios.Requests(), std::vector<BiosRegisters>{c.Expected});
  }
  // The later cases write to other indexes, so entries 5 and 3 still hold the values of their own
  // cases.
  EXPECT_EQ(Adapter.Palette.AttributePalette[5], 0x3F);
  EXPECT_EQ(Adapter.Palette.Dac[3], (std::array<uint8_t, 3>{0x2A, 0x15, 0x3F}));
}

// Operations build on the state the previous one left: PutPixel does its first write without
// setting the Map Mask. A register left changed would spoil the next drawing, not the one at
// fault. The cases therefore share one screen and run in sequence without a reset.
TEST_F(VgaTest, EveryOperationLeavesTheDefaultRegisters) {
  struct Case {
    const char* Name;
    std::function<void(Graph&)> Run;
  };
  const Case cases[] = {
      {"PutPixel", [](Graph& g) { g.PutPixel(100, 100, 9); }},
      {"PutPixel -1", [](Graph& g) { g.PutPixel(100, 100, -1); }},
      {"GetPixel", [](Graph& g) { g.GetPixel(100, 100); }},
      {"HLine", [](Graph& g) { g.HLine(3, 10, 200, 4); }},
      {"VLine", [](Graph& g) { g.VLine(3, 10, 200, 4); }},
      {"Line x-major", [](Graph& g) { g.Line(0, 0, 300, 20, 7); }},
      {"Line y-major", [](Graph& g) { g.Line(0, 0, 30, 200, 7); }},
      {"Line -1", [](Graph& g) { g.Line(0, 0, 30, 200, -1); }},
      {"Bar", [](Graph& g) { g.Bar(10, 10, 17, 17, 2); }},
      {"FrameRect", [](Graph& g) { FrameRect(g, 20, 20, 60, 40, 14); }},
      {"Circle", [](Graph& g) { g.Circle(50, 50, 2, 12); }},
      {"ClearViewport", [](Graph& g) { g.ClearViewport(3); }},
      {"OutTextXY",
       [](Graph& g) {
         // The text needs a font, which InitGraph is not relied on to choose.
         SetDefaultFont(g);
         OutTextXY(g, 8, 200, Text("Ab"), 0, 15);
       }},
  };
  // Ends the test on failure, since the cases need the installed slots.
  ASSERT_TRUE(InitGraph(G));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run(G);
    EXPECT_EQ(DriverRegisters::Of(Adapter), kDefaultRegisters);
  }
}

}  // namespace
}  // namespace kaldir::testing
