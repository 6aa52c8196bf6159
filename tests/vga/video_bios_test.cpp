/*
 * Sends register sets to an emulated video BIOS interrupt and checks the registers it returns and
 * what it does to the attached VGA adapter. Information requests are answered by the configured
 * adapter class, mode sets reset the adapter and call listeners, and palette requests change
 * single entries. The fixture owns both objects, and a helper first brings the adapter out of its
 * default state so that a reset can be seen to work.
 */
#include "vga/video_bios.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <vector>

namespace kaldir {

// Prints the registers in hexadecimal when a comparison fails; it stands in the namespace of
// BiosRegisters because GoogleTest looks it up through the argument's type.
static void PrintTo(const BiosRegisters& regs, std::ostream* out) {
  *out << std::hex << "{AX 0x" << regs.AX << ", BX 0x" << regs.BX << ", CX 0x" << regs.CX
       << ", DX 0x" << regs.DX << "}";
}

namespace {

class VideoBiosTest : public ::testing::Test {
 protected:
  // Int10 changes its argument in place. Taking the registers by value leaves the caller's set as
  // it was on entry, so a test can compare the two.
  BiosRegisters Call(BiosRegisters regs) {
    bios_.Int10(regs);
    return regs;
  }
  void DirtyTheAdapter() {
    for (int p = 0; p < kPlaneCount; ++p) {
      for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
        vga_->SetPlaneByte(p, static_cast<uint16_t>(offset), 0x5A);
      }
    }
    // Loads the latches with 0x5A from the planes just filled, as they too have to be cleared by a
    // mode set.
    vga_->ReadByte(0);
    // The words below hold the register in the low byte and its value in the high byte: 0x0302
    // sets Map Mask to 3, and 0x0305 selects write mode 3.
    vga_->OutWord(kSequencerIndexPort, 0x0302);
    vga_->OutWord(kGraphicsIndexPort, 0x0700);
    vga_->OutWord(kGraphicsIndexPort, 0x0F01);
    vga_->OutWord(kGraphicsIndexPort, 0x1803);
    vga_->OutWord(kGraphicsIndexPort, 0x0204);
    vga_->OutWord(kGraphicsIndexPort, 0x0305);
    vga_->OutWord(kGraphicsIndexPort, 0x0F08);
    vga_->Palette.AttributePalette[7] = 0x3F;
    vga_->Palette.Dac[0x07] = {1, 2, 3};
  }
  // Covers registers and latches only; display memory is checked apart, because a mode set can be
  // asked to keep it.
  bool RegistersInDefaultState() const {
    const SequencerRegisters& s = vga_->Sequencer();
    const GraphicsControllerRegisters& g = vga_->GraphicsController();
    return s.MapMask == 0x0F && g.SetReset == 0 && g.EnableSetReset == 0 && g.DataRotate == 0 &&
           g.ReadMapSelect == 0 && g.GraphicsMode == 0 && g.BitMask == 0xFF &&
           vga_->Latches() == std::array<uint8_t, 4>{};
  }

  std::unique_ptr<VgaAdapter> vga_ = std::make_unique<VgaAdapter>();
  // Built from *vga_, so it has to be declared after that member: members are initialised in the
  // order of declaration.
  VideoBios bios_{*vga_};
};

TEST_F(VideoBiosTest, AnswersEachRequestAccordingToTheAdapterClass) {
  struct Case {
    const char* name;
    AdapterClass adapterClass;
    BiosRegisters in;
    BiosRegisters out;
  };
  // A request the class does not support returns its registers untouched, and that is how a caller
  // can tell. EGA information replaces BX and CX; display combination confirms itself with 0x1A in
  // AL and puts 0x0008 in BX. Current mode gives 0x50, or 80 columns, in AH and mode 3 in AL,
  // clears BH and keeps BL: 0x0733 becomes 0x0033.
  const Case cases[] = {
      {"VGA: EGA information",
       AdapterClass::Vga,
       {0x1200, 0xFF10, 0x1111, 0x2222},
       {0x1200, 0x0003, 0x0009, 0x2222}},
      {"EGA: EGA information",
       AdapterClass::EgaOnly,
       {0x1200, 0xFF10, 0x1111, 0x2222},
       {0x1200, 0x0003, 0x0009, 0x2222}},
      {"none: EGA information",
       AdapterClass::None,
       {0x1200, 0xFF10, 0x1111, 0x2222},
       {0x1200, 0xFF10, 0x1111, 0x2222}},
      {"VGA: display combination",
       AdapterClass::Vga,
       {0x1A00, 0x1234, 0x1111, 0x2222},
       {0x1A1A, 0x0008, 0x1111, 0x2222}},
      {"EGA: display combination",
       AdapterClass::EgaOnly,
       {0x1A00, 0x1234, 0x1111, 0x2222},
       {0x1A00, 0x1234, 0x1111, 0x2222}},
      {"none: display combination",
       AdapterClass::None,
       {0x1A00, 0x1234, 0x1111, 0x2222},
       {0x1A00, 0x1234, 0x1111, 0x2222}},
      {"VGA: current mode",
       AdapterClass::Vga,
       {0x0F00, 0x0733, 0x1111, 0x2222},
       {0x5003, 0x0033, 0x1111, 0x2222}},
      {"none: current mode",
       AdapterClass::None,
       {0x0F00, 0x0733, 0x1111, 0x2222},
       {0x5003, 0x0033, 0x1111, 0x2222}},
      {"VGA: EGA information with another BL",
       AdapterClass::Vga,
       {0x1200, 0xFF20, 0, 0},
       {0x1200, 0xFF20, 0, 0}},
      {"VGA: unknown request",
       AdapterClass::Vga,
       {0x4F00, 0x1234, 0x5678, 0x9ABC},
       {0x4F00, 0x1234, 0x5678, 0x9ABC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bios_.SetAdapterClass(c.adapterClass);
    EXPECT_EQ(Call(c.in), c.out);
  }
}

TEST_F(VideoBiosTest, KeepsNoRequestsWhileTheLogIsOff) {
  for (int i = 0; i < 1000; ++i) Call({0x0F00, 0, 0, 0});
  EXPECT_TRUE(bios_.Requests().empty());
  bios_.SetRequestLog(true);
  Call({0x0F00, 0, 0, 0});
  EXPECT_EQ(bios_.Requests().size(), 1u);
  // Switching the log off also drops what it held and frees its storage, which the capacity check
  // confirms.
  bios_.SetRequestLog(false);
  EXPECT_TRUE(bios_.Requests().empty());
  EXPECT_EQ(bios_.Requests().capacity(), 0u);
  Call({0x0F00, 0, 0, 0});
  EXPECT_TRUE(bios_.Requests().empty());
}

TEST_F(VideoBiosTest, RecordsEveryRequestWithItsEntryRegisters) {
  bios_.SetRequestLog(true);
  Call({0x1200, 0xFF10, 0, 0});
  Call({0x1A00, 0, 0, 0});
  // This request changes AX, in text mode to 0x5003, so a log that stored registers after the call
  // would differ from the expected 0x0F00.
  Call({0x0F00, 0, 0, 0});
  Call({0x0012, 0, 0, 0});
  Call({0x1010, 0x0003, 0x0102, 0x0300});
  const std::vector<BiosRegisters> expected = {{0x1200, 0xFF10, 0, 0},
                                               {0x1A00, 0, 0, 0},
                                               {0x0F00, 0, 0, 0},
                                               {0x0012, 0, 0, 0},
                                               {0x1010, 0x0003, 0x0102, 0x0300}};
  EXPECT_EQ(bios_.Requests(), expected);
  bios_.ClearRequests();
  EXPECT_TRUE(bios_.Requests().empty());
}

TEST_F(VideoBiosTest, ModeSetsSwitchResetAndNotifyTheListener) {
  std::vector<uint8_t> modesSeen;
  // The listener refers to a local vector, which holds because mode sets are made only within this
  // test body.
  bios_.SetModeListener([&modesSeen](uint8_t mode) { modesSeen.push_back(mode); });
  EXPECT_EQ(bios_.CurrentMode(), kTextMode);
  EXPECT_FALSE(bios_.InGraphicsMode());

  // Done before the mode set so that each check after it depends on a real reset, not on the
  // adapter's initial state.
  DirtyTheAdapter();
  Call({0x0012, 0, 0, 0});
  EXPECT_EQ(bios_.CurrentMode(), kPlanarMode);
  EXPECT_TRUE(bios_.InGraphicsMode());
  EXPECT_TRUE(RegistersInDefaultState());
  for (int p = 0; p < kPlaneCount; ++p) {
    SCOPED_TRACE(testing::Message() << "plane " << p);
    const std::vector<uint8_t> plane = vga_->CopyPlane(p);
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(vga_->Palette.AttributePalette[7], 0x07);
  EXPECT_EQ(vga_->Palette.Dac[0x07], (std::array<uint8_t, 3>{0x2A, 0x2A, 0x2A}));
  // AL reports mode 0x12 after the switch, beside the 80 columns in AH.
  EXPECT_EQ(Call({0x0F00, 0, 0, 0}).AX, 0x5012);

  // Bit 7 of AL keeps display memory; the registers are reset all the same.
  DirtyTheAdapter();
  // 0x92 is mode 0x12 with bit 7 set. That bit is not part of the mode, so CurrentMode and the
  // listener see 0x12.
  Call({0x0092, 0, 0, 0});
  EXPECT_EQ(bios_.CurrentMode(), kPlanarMode);
  EXPECT_TRUE(RegistersInDefaultState());
  EXPECT_EQ(vga_->PlaneByte(0, 0), 0x5A);
  EXPECT_EQ(vga_->PlaneByte(3, 0xFFFF), 0x5A);

  Call({0x0003, 0, 0, 0});
  EXPECT_FALSE(bios_.InGraphicsMode());
  EXPECT_EQ(Call({0x0F00, 0, 0, 0}).AX, 0x5003);

  // A mode that is not emulated is ignored.
  Call({0x0013, 0, 0, 0});
  EXPECT_EQ(bios_.CurrentMode(), kTextMode);

  Call({0x0012, 0, 0, 0});
  // Four mode sets were accepted, so there are four entries: setting the same mode again is
  // announced too, and the ignored 0x13 is not.
  EXPECT_EQ(modesSeen, (std::vector<uint8_t>{0x12, 0x12, 0x03, 0x12}));
}

TEST_F(VideoBiosTest, TheLeaveListenerHearsOfAModeSetWhileThePlanesStillHoldTheOldPicture) {
  // The mode left, the mode set, and a byte of plane 1 as the listener saw it.
  using Seen = std::array<uint8_t, 3>;
  std::vector<Seen> seen;
  bios_.SetModeLeaveListener([&](uint8_t from, uint8_t to) {
    // Reading the plane inside the callback shows the order of events: 0x5A here means that memory
    // has not been cleared yet.
    seen.push_back({from, to, vga_->PlaneByte(1, 100)});
  });
  Call({0x0012, 0, 0, 0});
  DirtyTheAdapter();
  Call({0x0003, 0, 0, 0});  // the planes are cleared only after the listener has looked
  Call({0x0013, 0, 0, 0});  // not emulated: no mode set, nothing to hear
  // The first entry has 0x00 because nothing had been drawn before; the second still shows the
  // 0x5A put there by DirtyTheAdapter.
  EXPECT_EQ(seen, (std::vector<Seen>{{0x03, 0x12, 0x00}, {0x12, 0x03, 0x5A}}));
  EXPECT_EQ(vga_->PlaneByte(1, 100), 0x00);
}

TEST_F(VideoBiosTest, PaletteRequestsChangeOnlyTheNamedEntry) {
  // The indices name the one entry expected to change, and the value beside an index of -1 is not
  // used.
  struct Case {
    const char* name;
    AdapterClass adapterClass;
    BiosRegisters request;
    int attributeIndex;  // -1: no attribute register changes
    uint8_t attributeValue;
    int dacIndex;  // -1: no DAC entry changes
    std::array<uint8_t, 3> dacValue;
  };
  // For a palette register BL is the index and BH the value: 0xC50F stores 0xC5 & 0x3F = 0x05 in
  // register 15. For a colour register BX is the index, DH red, CH green and CL blue, cut to six
  // bits as well. The index uses all of BX, so 0x0100 is rejected and does not fall back to entry
  // 0.
  const Case cases[] = {
      {"palette register 6", AdapterClass::Vga, {0x1000, 0x3F06, 0, 0}, 6, 0x3F, -1, {}},
      {"palette value keeps six bits", AdapterClass::Vga, {0x1000, 0xC50F, 0, 0}, 15, 0x05, -1, {}},
      {"palette register 16 does not exist",
       AdapterClass::Vga,
       {0x1000, 0x0010, 0, 0},
       -1,
       0,
       -1,
       {}},
      {"palette register on an EGA",
       AdapterClass::EgaOnly,
       {0x1000, 0x2A01, 0, 0},
       1,
       0x2A,
       -1,
       {}},
      {"palette register without EGA", AdapterClass::None, {0x1000, 0x2A01, 0, 0}, -1, 0, -1, {}},
      {"colour register 0x14",
       AdapterClass::Vga,
       {0x1010, 0x0014, 0x0203, 0x0100},
       -1,
       0,
       0x14,
       {0x01, 0x02, 0x03}},
      {"colour keeps six bits",
       AdapterClass::Vga,
       {0x1010, 0x00FF, 0xFF7F, 0xC000},
       -1,
       0,
       0xFF,
       {0x00, 0x3F, 0x3F}},
      {"colour register 256 does not exist",
       AdapterClass::Vga,
       {0x1010, 0x0100, 0x0203, 0x0100},
       -1,
       0,
       -1,
       {}},
      {"colour register on an EGA",
       AdapterClass::EgaOnly,
       {0x1010, 0x0014, 0x0203, 0x0100},
       -1,
       0,
       -1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vga_->LoadDefaultPalette();
    // The expected tables are copies of the defaults with at most one entry altered. Comparing
    // them whole also catches a request that changes some other entry.
    auto attributes = vga_->Palette.AttributePalette;
    auto dac = vga_->Palette.Dac;
    if (c.attributeIndex >= 0) attributes[c.attributeIndex] = c.attributeValue;
    if (c.dacIndex >= 0) dac[c.dacIndex] = c.dacValue;
    bios_.SetAdapterClass(c.adapterClass);
    const BiosRegisters after = Call(c.request);
    // Palette requests return nothing, so the registers must come back as they went in, whether
    // the request was carried out or ignored.
    EXPECT_EQ(after, c.request);
    EXPECT_EQ(vga_->Palette.AttributePalette, attributes);
    EXPECT_EQ(vga_->Palette.Dac, dac);
  }
}

}  // namespace
}  // namespace kaldir
