/*
 * Tables drive these checks of the bit helpers: one test reads a single bit of a word, the other
 * two switch a bit of a byte or a word in place. Each setter row is copied to a local first,
 * because the tables are const and the setter changes its argument.
 */
#include "util/bits.hpp"

#include <gtest/gtest.h>

namespace kaldir {
namespace {

TEST(BitTestTest, Table) {
  struct Case {
    uint8_t Bit;
    uint16_t Value;
    bool Expected;
  };
  // 0xFFF7 has every bit set except bit 3, and 0x00FF stops just below bit 8, so being off by one
  // bit would turn these rows true.
  const Case cases[] = {
      {0, 1, true},       {15, 0x8000, true}, {3, 0xFFF7, false}, {4, 0x0010, true},
      {0, 0xFFFE, false}, {7, 0x0080, true},  {8, 0x00FF, false}, {15, 0x7FFF, false},
  };
  for (const Case& c : cases) {
    // The cast to int matters, as a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "bit " << int(c.Bit) << " of 0x" << std::hex << c.Value);
    EXPECT_EQ(BitTest(c.Bit, c.Value), c.Expected);
  }
}

TEST(SetBitTest, Bytes) {
  struct Case {
    uint8_t Bit;
    bool On;
    uint8_t Before;
    uint8_t After;
  };
  // Rows such as bit 3 on in 0x08 ask for the state already there and expect no change; 0xC3
  // without bit 7 is 0x43.
  const Case cases[] = {
      {7, true, 0x00, 0x80},  {0, false, 0xFF, 0xFE}, {3, true, 0x08, 0x08},
      {3, false, 0x00, 0x00}, {4, true, 0x01, 0x11},  {7, false, 0xC3, 0x43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << int(c.Bit) << (c.On ? " on" : " off"));
    uint8_t b = c.Before;
    SetBit8(c.Bit, c.On, b);
    EXPECT_EQ(b, c.After);
  }
}

TEST(SetBitTest, Words) {
  struct Case {
    uint8_t Bit;
    bool On;
    uint16_t Before;
    uint16_t After;
  };
  const Case cases[] = {
      {15, true, 0x0000, 0x8000}, {4, false, 0xFFFF, 0xFFEF}, {0, true, 0x8000, 0x8001},
      {8, false, 0x0100, 0x0000}, {8, true, 0x0100, 0x0100},  {12, false, 0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << int(c.Bit) << (c.On ? " on" : " off"));
    uint16_t w = c.Before;
    SetBit16(c.Bit, c.On, w);
    EXPECT_EQ(w, c.After);
  }
}

}  // namespace
}  // namespace kaldir
