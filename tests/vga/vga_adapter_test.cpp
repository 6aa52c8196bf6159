/*
 * Drives an emulated VGA adapter through its ports and its 64 KB display window, then checks the
 * four planes, the latches, the registers and the access counters. A read copies the four plane
 * bytes at an offset into the latches, and a later write combines them with the CPU byte under the
 * register settings, so most tests set the planes, read, program registers and write, in that
 * order. Direct plane access is used to prepare and inspect memory without going through that
 * write logic. The last tests compare a bulk word write with the equivalent single writes and
 * check the layout of the combined memory.
 */
#include "vga/vga_adapter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace kaldir {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// PortWrite and not in the unnamed one below. Without it a failed comparison of port logs would be
// hard to read.
static void PrintTo(const PortWrite& write, std::ostream* out) {
  *out << std::hex << "{port 0x" << write.Port << ", 0x" << write.Value
       << (write.Word ? " word}" : " byte}");
}

namespace {

using PlaneBytes = std::array<uint8_t, kPlaneCount>;

class VgaAdapterTest : public ::testing::Test {
 protected:
  // A word sent to an index port carries the register number in its low byte and the value in its
  // high byte, so Sequencer(2, 0x0F) outputs 0x0F02 and sets Map Mask in a single step.
  void Sequencer(uint8_t index, uint8_t value) {
    vga_->OutWord(kSequencerIndexPort, static_cast<uint16_t>((value << 8) | index));
  }
  void Graphics(uint8_t index, uint8_t value) {
    vga_->OutWord(kGraphicsIndexPort, static_cast<uint16_t>((value << 8) | index));
  }
  // Stores straight into the planes, past Map Mask, Bit Mask and the write mode. The latches stay
  // as they are, which lets a test change memory between a read and the write that depends on it.
  void SetPlanes(uint16_t offset, PlaneBytes bytes) {
    for (int p = 0; p < kPlaneCount; ++p) vga_->SetPlaneByte(p, offset, bytes[p]);
  }
  PlaneBytes PlanesAt(uint16_t offset) const {
    PlaneBytes bytes{};
    for (int p = 0; p < kPlaneCount; ++p) bytes[p] = vga_->PlaneByte(p, offset);
    return bytes;
  }

  std::unique_ptr<VgaAdapter> vga_ = std::make_unique<VgaAdapter>();
};

TEST_F(VgaAdapterTest, ReadLoadsAllLatchesAndReturnsTheSelectedPlane) {
  SetPlanes(100, {0x11, 0x22, 0x44, 0x88});
  SetPlanes(101, {0xA1, 0xA2, 0xA4, 0xA8});
  // Two offsets are read in turn so that latches left from the read before would show.
  for (uint8_t plane = 0; plane < 4; ++plane) {
    SCOPED_TRACE(testing::Message() << "Read Map Select " << int{plane});
    Graphics(4, plane);
    EXPECT_EQ(vga_->ReadByte(101), PlanesAt(101)[plane]);
    EXPECT_EQ(vga_->Latches(), PlanesAt(101));
    EXPECT_EQ(vga_->ReadByte(100), PlanesAt(100)[plane]);
    EXPECT_EQ(vga_->Latches(), PlanesAt(100));
  }
  // Only bits 0-1 of Read Map Select name a plane.
  Graphics(4, 0x06);
  // 0x06 & 3 is 2, so plane 2 answers with 0x44.
  EXPECT_EQ(vga_->ReadByte(100), 0x44);
  EXPECT_EQ(PlanesAt(100), (PlaneBytes{0x11, 0x22, 0x44, 0x88}));
}

// In write mode 0 a plane's data is the CPU byte, or, where Enable Set/Reset has the plane's bit,
// 0x00 or 0xFF according to Set/Reset. Bit Mask then picks data bits where it is 1 and latch bits
// where it is 0, and Map Mask decides which planes are stored at all.
TEST_F(VgaAdapterTest, WriteModeZeroCombinesRegistersAndLatches) {
  struct Case {
    const char* name;
    uint8_t mapMask, setReset, enableSetReset, bitMask;
    PlaneBytes latched;
    uint8_t cpuByte;
    PlaneBytes expected;
  };
  // In "Bit Mask keeps latch bits" plane 0 gets (0x33 & 0x0F) | (0xF0 & 0xF0) = 0xF3. In
  // "Set/Reset through a Bit Mask" plane 1 is reset, 0xFF & ~0x18 = 0xE7, and plane 2 is set, 0x81
  // | 0x18 = 0x99.
  const Case cases[] = {
      {"all planes take the CPU byte",
       0x0F,
       0x00,
       0x00,
       0xFF,
       {1, 2, 3, 4},
       0x5A,
       {0x5A, 0x5A, 0x5A, 0x5A}},
      {"Map Mask limits the planes",
       0x05,
       0x00,
       0x00,
       0xFF,
       {1, 2, 3, 4},
       0x5A,
       {0x5A, 2, 0x5A, 4}},
      {"Map Mask high bits are ignored",
       0xF8,
       0x00,
       0x00,
       0xFF,
       {1, 2, 3, 4},
       0x5A,
       {1, 2, 3, 0x5A}},
      {"Set/Reset on every plane",
       0x0F,
       0x06,
       0x0F,
       0xFF,
       {1, 2, 3, 4},
       0x5A,
       {0x00, 0xFF, 0xFF, 0x00}},
      {"Set/Reset only where enabled",
       0x0F,
       0x0F,
       0x03,
       0xFF,
       {1, 2, 3, 4},
       0x5A,
       {0xFF, 0xFF, 0x5A, 0x5A}},
      {"Bit Mask keeps latch bits",
       0x0F,
       0x00,
       0x00,
       0x0F,
       {0xF0, 0x0F, 0xAA, 0x55},
       0x33,
       {0xF3, 0x03, 0xA3, 0x53}},
      {"Set/Reset through a Bit Mask",
       0x0F,
       0x0C,
       0x0F,
       0x18,
       {0x00, 0xFF, 0x81, 0x7E},
       0x00,
       {0x00, 0xE7, 0x99, 0x7E}},
      {"zero Bit Mask writes the latches back",
       0x0F,
       0x0F,
       0x0F,
       0x00,
       {0x12, 0x34, 0x56, 0x78},
       0xFF,
       {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlanes(0x4000, c.latched);
    // The bytes on both sides get values of their own, so a write that reaches a neighbour is
    // noticed.
    SetPlanes(0x3FFF, {9, 9, 9, 9});
    SetPlanes(0x4001, {7, 7, 7, 7});
    // Only the side effect matters here: the read loads the latches with the case's bytes before
    // they are overwritten.
    vga_->ReadByte(0x4000);
    // The planes change after the read; the write must use what was latched.
    SetPlanes(0x4000, {0xCC, 0xCC, 0xCC, 0xCC});
    Sequencer(2, c.mapMask);
    Graphics(0, c.setReset);
    Graphics(1, c.enableSetReset);
    Graphics(8, c.bitMask);
    vga_->WriteByte(0x4000, c.cpuByte);
    // The table lists latched values for planes outside Map Mask, but those planes are not written
    // and keep the 0xCC stored after the read. With Map Mask 0x05, {0x5A, 2, 0x5A, 4} becomes
    // {0x5A, 0xCC, 0x5A, 0xCC}.
    PlaneBytes expected = c.expected;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((c.mapMask & (1 << p)) == 0) expected[p] = 0xCC;
    }
    EXPECT_EQ(PlanesAt(0x4000), expected);
    EXPECT_EQ(PlanesAt(0x3FFF), (PlaneBytes{9, 9, 9, 9}));
    EXPECT_EQ(PlanesAt(0x4001), (PlaneBytes{7, 7, 7, 7}));
    vga_->ResetForMode12();
  }
}

// Bit Mask m, read, write 0 with Map Mask F, Map Mask colour, write FF: one pixel changes.
TEST_F(VgaAdapterTest, PlanarPixelReadModifyWriteChangesOnePixel) {
  struct Case {
    int column;
    uint8_t colour;
  };
  const Case cases[] = {{0, 12}, {3, 0}, {7, 15}, {5, 6}, {6, 9}};
  constexpr uint16_t kLine = 7;
  constexpr int kFirstColumn = 16;  // byte 2 of the line
  constexpr uint16_t kOffset = kLine * 80 + kFirstColumn / 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " colour " << int{c.colour});
    // Eight different colours in the byte: pixel i has colour (i * 5 + 3) AND 15.
    std::array<uint8_t, 8> before{};
    PlaneBytes bytes{};
    for (int i = 0; i < 8; ++i) {
      // This gives colours 3, 8, 13, 2, 7, 12, 1 and 6 from left to right, so a shifted or
      // mirrored byte can't look right.
      before[i] = static_cast<uint8_t>((i * 5 + 3) & 15);
      for (int p = 0; p < kPlaneCount; ++p) {
        if ((before[i] >> p) & 1) bytes[p] |= static_cast<uint8_t>(0x80 >> i);
      }
    }
    SetPlanes(kOffset, bytes);
    // Bit Mask confines both writes below to one pixel; the other seven bits come from the latches
    // loaded by the read.
    Graphics(8, static_cast<uint8_t>(0x80 >> c.column));
    vga_->ReadByte(kOffset);
    // Clears the pixel in all four planes first. The second write reaches only the planes of the
    // new colour, so without this step colour 12 over the old colour 3 would come out as 15.
    vga_->WriteByte(kOffset, 0x00);
    // Using the colour as Map Mask puts ones in just its planes. For colour 0 no plane is enabled,
    // the second write stores nothing, and the pixel stays cleared.
    Sequencer(2, c.colour);
    vga_->WriteByte(kOffset, 0xFF);
    // The clearing write of the next case needs Map Mask back at 0x0F to reach all four planes.
    Sequencer(2, 0x0F);
    Graphics(8, 0xFF);
    for (int i = 0; i < 8; ++i) {
      const uint8_t expected = i == c.column ? c.colour : before[i];
      EXPECT_EQ(vga_->PixelColour(kFirstColumn + i, kLine), expected) << "pixel " << i;
    }
    EXPECT_EQ(vga_->PixelColour(kFirstColumn - 1, kLine), 0);
    EXPECT_EQ(vga_->PixelColour(kFirstColumn + 8, kLine), 0);
    EXPECT_EQ(vga_->PixelColour(kFirstColumn + c.column, kLine - 1), 0);
  }
}

TEST_F(VgaAdapterTest, WordWritesClearTheScreenToTheComplement) {
  struct Case {
    uint8_t colour;
    uint8_t expected;
  };
  const Case cases[] = {{0, 15}, {15, 0}, {5, 10}, {6, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << int{c.colour});
    // Offset 38400 is the first byte after the picture and shows whether the clear runs too far.
    SetPlanes(38400, {0x5A, 0x5A, 0x5A, 0x5A});
    Sequencer(2, c.colour);
    // 19200 words are the 38400 bytes of the picture. This pass clears the planes named by the
    // colour and the next fills the others with ones, so colour 5 leaves planes 1 and 3 set, which
    // is colour 10.
    for (uint16_t word = 0; word < 19200; ++word) vga_->WriteWord(word * 2, 0x0000);
    Sequencer(2, c.colour ^ 0x0F);
    for (uint16_t word = 0; word < 19200; ++word) vga_->WriteWord(word * 2, 0xFFFF);
    constexpr std::pair<int, int> kCorners[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {321, 200}};
    for (const auto& [column, line] : kCorners) {
      EXPECT_EQ(vga_->PixelColour(column, line), c.expected) << column << "," << line;
    }
    EXPECT_EQ(PlanesAt(38400), (PlaneBytes{0x5A, 0x5A, 0x5A, 0x5A}));
  }
}

TEST_F(VgaAdapterTest, WordWriteStoresLowByteFirst) {
  // No register is programmed first: in its initial state the adapter sends the CPU byte unchanged
  // to all four planes.
  vga_->WriteWord(0x0200, 0x1234);
  EXPECT_EQ(PlanesAt(0x0200), (PlaneBytes{0x34, 0x34, 0x34, 0x34}));
  EXPECT_EQ(PlanesAt(0x0201), (PlaneBytes{0x12, 0x12, 0x12, 0x12}));
  EXPECT_EQ(PlanesAt(0x0202), (PlaneBytes{0, 0, 0, 0}));
  // A word counts as two byte writes.
  EXPECT_EQ(vga_->WritesSinceMark(), 2U);
}

TEST_F(VgaAdapterTest, AccessesWrapAtTheEndOfTheWindow) {
  SetPlanes(0x0000, {0x01, 0x02, 0x03, 0x04});
  SetPlanes(0xFFFF, {0xF1, 0xF2, 0xF3, 0xF4});
  // Read Map Select 3 makes the read return plane 3's byte, 0xF4.
  Graphics(4, 3);
  EXPECT_EQ(vga_->ReadByte(0xFFFF), 0xF4);
  EXPECT_EQ(vga_->Latches(), (PlaneBytes{0xF1, 0xF2, 0xF3, 0xF4}));
  // The low byte 0xEF goes to 0xFFFF and the high byte 0xBE wraps round to offset 0; the offsets
  // next to them must stay untouched.
  vga_->WriteWord(0xFFFF, 0xBEEF);
  EXPECT_EQ(PlanesAt(0xFFFF), (PlaneBytes{0xEF, 0xEF, 0xEF, 0xEF}));
  EXPECT_EQ(PlanesAt(0x0000), (PlaneBytes{0xBE, 0xBE, 0xBE, 0xBE}));
  EXPECT_EQ(PlanesAt(0x0001), (PlaneBytes{0, 0, 0, 0}));
  EXPECT_EQ(PlanesAt(0xFFFE), (PlaneBytes{0, 0, 0, 0}));
}

TEST_F(VgaAdapterTest, RecordsPortWritesInOrderAndCountsAccesses) {
  vga_->OutWord(kSequencerIndexPort, 0x0F02);  // before recording starts
  vga_->ReadByte(0);
  vga_->SetRecording(true);
  // Mark starts the counts and the log afresh, so the port write and the read above are not part
  // of the results below.
  vga_->Mark();
  vga_->OutWord(kGraphicsIndexPort, 0x2008);
  vga_->ReadByte(10);
  vga_->WriteByte(10, 0);
  vga_->OutWord(kSequencerIndexPort, 0x0C02);
  // Byte outputs need two steps in this order: the index port selects register 4, then the data
  // port stores 3 in it. Both are logged, as separate byte entries.
  vga_->OutByte(kGraphicsIndexPort, 0x04);
  vga_->OutByte(kGraphicsDataPort, 0x03);
  vga_->WriteWord(11, 0xFFFF);
  vga_->ReadByte(12);
  const std::vector<PortWrite> expected = {{kGraphicsIndexPort, 0x2008, true},
                                           {kSequencerIndexPort, 0x0C02, true},
                                           {kGraphicsIndexPort, 0x04, false},
                                           {kGraphicsDataPort, 0x03, false}};
  EXPECT_EQ(vga_->PortWritesSinceMark(), expected);
  // The reads at 10 and 12 make two; the byte write and the word write make 1 + 2 = 3.
  EXPECT_EQ(vga_->ReadsSinceMark(), 2U);
  EXPECT_EQ(vga_->WritesSinceMark(), 3U);
  EXPECT_EQ(vga_->GraphicsController().BitMask, 0x20);
  EXPECT_EQ(vga_->GraphicsController().ReadMapSelect, 0x03);
  EXPECT_EQ(vga_->Sequencer().MapMask, 0x0C);

  vga_->Mark();
  vga_->SetRecording(false);
  // With recording off the output still reaches Bit Mask, as the last check shows; it is merely
  // left out of the log.
  vga_->OutWord(kGraphicsIndexPort, 0xFF08);
  EXPECT_TRUE(vga_->PortWritesSinceMark().empty());
  EXPECT_EQ(vga_->ReadsSinceMark(), 0U);
  EXPECT_EQ(vga_->WritesSinceMark(), 0U);
  EXPECT_EQ(vga_->GraphicsController().BitMask, 0xFF);
}

TEST_F(VgaAdapterTest, OutputsToUnknownRegistersChangeNothing) {
  const SequencerRegisters sequencer = vga_->Sequencer();
  const GraphicsControllerRegisters graphics = vga_->GraphicsController();
  // The outputs carry the value 0, so a wrongly decoded one that landed in Map Mask or Bit Mask
  // would change it from its initial setting.
  vga_->OutWord(kSequencerIndexPort, 0x0007);
  vga_->OutWord(kGraphicsIndexPort, 0x0009);
  vga_->OutWord(0x3C0, 0x0000);
  vga_->OutByte(0x3D4, 0x00);
  // A plain write confirms that the effective write settings are unchanged as well, not only the
  // register copies compared below.
  vga_->WriteByte(5, 0xAA);
  EXPECT_EQ(vga_->Sequencer().MapMask, sequencer.MapMask);
  EXPECT_EQ(vga_->Sequencer().Reset, sequencer.Reset);
  EXPECT_EQ(vga_->GraphicsController().BitMask, graphics.BitMask);
  EXPECT_EQ(vga_->GraphicsController().SetReset, graphics.SetReset);
  EXPECT_EQ(PlanesAt(5), (PlaneBytes{0xAA, 0xAA, 0xAA, 0xAA}));
}

// Register settings the program never uses behave as on a VGA.
TEST_F(VgaAdapterTest, OtherWriteModesRotationsAndFunctions) {
  // Data Rotate holds the rotation count in bits 0-2 and the function in bits 3-4: 0x08 is AND,
  // 0x10 OR and 0x18 XOR, applied between the data and the latch.
  struct Case {
    const char* name;
    uint8_t graphicsMode, dataRotate, setReset, enableSetReset, bitMask;
    uint8_t cpuByte;
    PlaneBytes expected;  // latched {0xF0, 0x0F, 0xAA, 0x00}
  };
  // Rotating 0x12 by 4 gives 0x21. In write mode 2 the CPU byte is a colour: 5 fills planes 0 and
  // 2 under Bit Mask 0x0F, so plane 2 becomes 0x0F | 0xA0 = 0xAF. In write mode 3 the mask is 0xF0
  // & 0x3C = 0x30 and Set/Reset supplies the data without being enabled, so plane 2 becomes 0xAA &
  // ~0x30 = 0x8A and plane 3 becomes 0x30.
  const Case cases[] = {
      {"rotate right by 4", 0x00, 0x04, 0, 0, 0xFF, 0x12, {0x21, 0x21, 0x21, 0x21}},
      {"AND with the latch", 0x00, 0x08, 0, 0, 0xFF, 0x3C, {0x30, 0x0C, 0x28, 0x00}},
      {"OR with the latch", 0x00, 0x10, 0, 0, 0xFF, 0x3C, {0xFC, 0x3F, 0xBE, 0x3C}},
      {"XOR with the latch", 0x00, 0x18, 0, 0, 0xFF, 0x3C, {0xCC, 0x33, 0x96, 0x3C}},
      {"write mode 1 copies the latches", 0x01, 0x00, 0, 0, 0x00, 0x77, {0xF0, 0x0F, 0xAA, 0x00}},
      {"write mode 2 spreads the colour", 0x02, 0x00, 0, 0, 0x0F, 0x05, {0xFF, 0x00, 0xAF, 0x00}},
      {"write mode 3 masks with the CPU byte",
       0x03,
       0x00,
       0x09,
       0,
       0xF0,
       0x3C,
       {0xF0, 0x0F, 0x8A, 0x30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlanes(20, {0xF0, 0x0F, 0xAA, 0x00});
    vga_->ReadByte(20);
    Graphics(5, c.graphicsMode);
    Graphics(3, c.dataRotate);
    Graphics(0, c.setReset);
    Graphics(1, c.enableSetReset);
    Graphics(8, c.bitMask);
    vga_->WriteByte(20, c.cpuByte);
    EXPECT_EQ(PlanesAt(20), c.expected);
    // Puts the registers back to their defaults so that no setting carries over into the next
    // case.
    vga_->ResetForMode12();
  }
}

TEST_F(VgaAdapterTest, ReadModeOneComparesColours) {
  // Pixels 0-7 have colours 0, 5, 5, 7, 13, 5, 0, 15.
  SetPlanes(30, {0x7D, 0x11, 0x7D, 0x09});
  // Bit 3 of Graphics Mode selects read mode 1, in which the returned byte has a 1 for each pixel
  // that matches Color Compare, register 2.
  Graphics(5, 0x08);
  Graphics(2, 0x05);
  // Pixels 1, 2 and 5 have colour 5, and their bits 0x40, 0x20 and 0x04 add up to 0x64.
  EXPECT_EQ(vga_->ReadByte(30), 0x64);
  Graphics(7, 0x05);  // planes 1 and 3 do not matter: 5, 7, 13 and 15 all match
  EXPECT_EQ(vga_->ReadByte(30), 0x7D);
  // The latches take the raw plane bytes in this mode too, not the result of the comparison.
  EXPECT_EQ(vga_->Latches(), (PlaneBytes{0x7D, 0x11, 0x7D, 0x09}));
}

TEST_F(VgaAdapterTest, ResetForMode12RestoresTheDefaultState) {
  SetPlanes(0, {1, 2, 3, 4});
  SetPlanes(0xFFFF, {1, 2, 3, 4});
  vga_->ReadByte(0);
  Sequencer(2, 0x03);
  // Gives Graphics registers 0 to 8 a value that differs from every default checked below, so a
  // register missed by the reset is found.
  for (uint8_t index = 0; index <= 8; ++index) Graphics(index, 0x5B);
  vga_->Palette.AttributePalette[6] = 0x06;
  vga_->Palette.Dac[0x14] = {1, 2, 3};
  vga_->ResetForMode12();

  EXPECT_EQ(vga_->Sequencer().MapMask, 0x0F);
  const GraphicsControllerRegisters& g = vga_->GraphicsController();
  EXPECT_EQ((std::array<uint8_t, 7>{g.SetReset, g.EnableSetReset, g.DataRotate, g.ReadMapSelect,
                                    g.GraphicsMode, g.BitMask, g.ColorDontCare}),
            (std::array<uint8_t, 7>{0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F}));
  EXPECT_EQ(vga_->Latches(), (PlaneBytes{0, 0, 0, 0}));
  EXPECT_EQ(PlanesAt(0), (PlaneBytes{0, 0, 0, 0}));
  EXPECT_EQ(PlanesAt(0xFFFF), (PlaneBytes{0, 0, 0, 0}));
  // Colour 6 points at DAC entry 0x14 by default, and that entry is brown: red 0x2A, green 0x15,
  // blue 0.
  EXPECT_EQ(vga_->Palette.AttributePalette[6], 0x14);
  EXPECT_EQ(vga_->Palette.Dac[0x14], (std::array<uint8_t, 3>{0x2A, 0x15, 0x00}));
  // The derived write path follows the reset registers: a plain write reaches all planes.
  vga_->WriteByte(40, 0x81);
  EXPECT_EQ(PlanesAt(40), (PlaneBytes{0x81, 0x81, 0x81, 0x81}));
}

TEST_F(VgaAdapterTest, PixelColourOutsideThePictureIsZero) {
  for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
    SetPlanes(static_cast<uint16_t>(offset), {0xFF, 0xFF, 0xFF, 0xFF});
  }
  struct Case {
    int column, line;
    uint8_t expected;
  };
  const Case cases[] = {{0, 0, 15}, {639, 479, 15}, {-1, 0, 0},         {640, 0, 0},
                        {0, -1, 0}, {0, 480, 0},    {100000, 100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.line);
    EXPECT_EQ(vga_->PixelColour(c.column, c.line), c.expected);
  }
}

// Display memory and registers both adapters of a comparison start from: every plane byte
// different, the latches loaded from a patterned offset.
void Prepare(VgaAdapter& adapter, const std::vector<std::pair<uint16_t, uint16_t>>& outputs) {
  // The offset >> 8 term matters because 256 * 13 is a multiple of 256; without it each block of
  // 256 bytes would repeat the one before.
  for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
    for (int p = 0; p < kPlaneCount; ++p) {
      adapter.SetPlaneByte(p, static_cast<uint16_t>(offset),
                           static_cast<uint8_t>(offset * 13 + p * 71 + (offset >> 8)));
    }
  }
  // The latches are loaded before the outputs and the final Mark, so this read is left out of the
  // counts being compared.
  adapter.ReadByte(0x1234);
  for (const auto& [port, value] : outputs) adapter.OutWord(port, value);
  adapter.Mark();
}

TEST(VgaWordRunTest, GivesWhatTheSingleWordWritesGive) {
  struct Registers {
    const char* Name;
    std::vector<std::pair<uint16_t, uint16_t>> Outputs;
  };
  // The outputs pack register and value as in the fixture's helpers: 0x1B03 puts 0x1B into Data
  // Rotate, a rotation by 3 with XOR, and 0x0A01 enables Set/Reset on planes 1 and 3.
  const Registers registerCases[] = {
      {"write mode 0, all planes", {}},
      {"write mode 0, Map Mask 0x05", {{kSequencerIndexPort, 0x0502}}},
      {"Set/Reset on planes 1 and 3, Bit Mask 0x3C",
       {{kGraphicsIndexPort, 0x0B00}, {kGraphicsIndexPort, 0x0A01}, {kGraphicsIndexPort, 0x3C08}}},
      {"rotate 3 and XOR", {{kGraphicsIndexPort, 0x1B03}}},
      {"write mode 1", {{kGraphicsIndexPort, 0x0105}, {kSequencerIndexPort, 0x0E02}}},
      {"write mode 2, AND", {{kGraphicsIndexPort, 0x0205}, {kGraphicsIndexPort, 0x0803}}},
      {"write mode 3, OR", {{kGraphicsIndexPort, 0x0305}, {kGraphicsIndexPort, 0x1103}}},
  };
  struct Run {
    uint16_t Offset;
    uint32_t Words;
    uint16_t Value;
  };
  // Besides whole-picture clears there are odd starts with unequal bytes, runs that cross the end
  // of the window and an empty run. At 0xFFF1, 15 bytes fit before the wrap, so the eighth word is
  // split across it. 40000 words are 80000 bytes, more than the 65536 of a plane, so that run
  // overwrites its own beginning.
  const Run runs[] = {{0, 19200, 0x0000},   {0, 19200, 0xFFFF},  {101, 7, 0x12F0},
                      {0xFFF1, 20, 0xA55A}, {0xFFFF, 1, 0x0180}, {3, 40000, 0x00FF},
                      {50, 0, 0x1111}};
  for (const Registers& registers : registerCases) {
    for (const Run& run : runs) {
      SCOPED_TRACE(testing::Message() << registers.Name << ", " << run.Words << " words at "
                                      << run.Offset << " of 0x" << std::hex << run.Value);
      auto single = std::make_unique<VgaAdapter>();
      auto bulk = std::make_unique<VgaAdapter>();
      Prepare(*single, registers.Outputs);
      Prepare(*bulk, registers.Outputs);
      // Taken after Prepare, whose own plane writes may already have raised the count.
      const uint64_t changesBefore = bulk->ChangeCount();
      uint16_t offset = run.Offset;
      for (uint32_t i = 0; i < run.Words; ++i, offset = static_cast<uint16_t>(offset + 2)) {
        single->WriteWord(offset, run.Value);
      }
      bulk->WriteWordRun(run.Offset, run.Words, run.Value);
      // EXPECT_TRUE on the comparison keeps a failure from printing the two memories in full.
      EXPECT_TRUE(bulk->Memory() == single->Memory());
      EXPECT_EQ(bulk->Latches(), single->Latches());
      EXPECT_EQ(bulk->WritesSinceMark(), single->WritesSinceMark());
      EXPECT_EQ(bulk->WritesSinceMark(), 2u * run.Words);
      EXPECT_EQ(bulk->ChangeCount(), single->ChangeCount());
      // The run must raise the change count once per byte, as the single writes do, and an empty
      // run must leave it alone.
      EXPECT_EQ(bulk->ChangeCount() - changesBefore, 2u * run.Words);
    }
  }
}

TEST_F(VgaAdapterTest, PlanesAreReadAndChangedOneByteAtATime) {
  SetPlanes(0x0100, {0x11, 0x22, 0x33, 0x44});
  // One 32-bit element holds the four planes' bytes for an offset, plane 0 in the lowest byte and
  // plane 3 in the highest.
  EXPECT_EQ(vga_->Memory()[0x0100], 0x44332211u);
  const uint64_t changes = vga_->ChangeCount();
  vga_->SetPlaneByte(2, 0x0100, 0xC3);
  EXPECT_EQ(vga_->ChangeCount(), changes + 1);
  EXPECT_EQ(PlanesAt(0x0100), (PlaneBytes{0x11, 0x22, 0xC3, 0x44}));
  EXPECT_EQ(PlanesAt(0x00FF), (PlaneBytes{0, 0, 0, 0}));
  EXPECT_EQ(PlanesAt(0x0101), (PlaneBytes{0, 0, 0, 0}));
  const std::vector<uint8_t> plane = vga_->CopyPlane(2);
  ASSERT_EQ(plane.size(), kPlaneSize);
  EXPECT_EQ(plane[0x0100], 0xC3);
  EXPECT_EQ(plane[0x0101], 0);

  auto copy = std::make_unique<VgaAdapter>();
  copy->SetPlaneByte(0, 0x0200, 0x77);
  // The second argument is a count of offsets from 0: 0x0101 makes 0x0100 the last one copied, so
  // the byte at 0x0200 survives.
  copy->CopyMemoryFrom(*vga_, 0x0101);
  EXPECT_EQ(copy->Memory()[0x0100], vga_->Memory()[0x0100]);
  // Offsets from the count on keep what they held.
  EXPECT_EQ(copy->PlaneByte(0, 0x0200), 0x77);
}

}  // namespace
}  // namespace kaldir
