/*
 * Covers the text helpers for upper case, decimal and binary numbers, padding, repetition and
 * on/off words, mostly through tables of inputs and expected texts. Expected values are wrapped in
 * Text, so length and content are compared together.
 */
#include "util/text_utils.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kaldir {
namespace {

TEST(UpCaseCharTest, Table) {
  struct Case {
    uint8_t Input;
    uint8_t Expected;
  };
  // 0x5B, 0x60 and 0x7B lie right next to the letter ranges and must stay. Above 0x7F no fixed
  // distance links the cases: 0x91 becomes 0x92, but 0x87 becomes 0x80. Other high codes, such as
  // 0x83 and 0xA0, come back unchanged, as do the capitals 0x92 and 0x9D.
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'m', 'M'},   {'A', 'A'},   {'Z', 'Z'},   {0x5B, 0x5B},
      {0x60, 0x60}, {0x7B, 0x7B}, {0x7F, 0x7F}, {'0', '0'},   {0x00, 0x00}, {0x91, 0x92},
      {0x9B, 0x9D}, {0x86, 0x8F}, {0x84, 0x8E}, {0x87, 0x80}, {0x82, 0x90}, {0x94, 0x99},
      {0xA4, 0xA5}, {0x81, 0x9A}, {0x83, 0x83}, {0x85, 0x85}, {0x88, 0x88}, {0xA0, 0xA0},
      {0xA1, 0xA1}, {0xA2, 0xA2}, {0xA3, 0xA3}, {0x92, 0x92}, {0x9D, 0x9D}, {0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(c.Input));
    EXPECT_EQ(UpCaseChar(c.Input), c.Expected);
  }
}

TEST(UpCaseStrTest, UpCasesEveryCharacter) {
  EXPECT_EQ(UpCaseStr(Text()), Text());
  EXPECT_EQ(UpCaseStr(Text("c:\\fonts\\my\x9b.fnt")), Text("C:\\FONTS\\MY\x9d.FNT"));
  const Text full(std::string(255, 'q'));
  EXPECT_EQ(UpCaseStr(full), Text(std::string(255, 'Q')));
  // UpCaseBytes works on a std::string, so the 255-byte limit of Text does not cut these 300.
  EXPECT_EQ(UpCaseBytes(std::string(300, 'a')), std::string(300, 'A'));
}

TEST(IntToStrTest, Table) {
  struct Case {
    int32_t Input;
    const char* Expected;
  };
  // INT32_MIN is the case to watch: its magnitude, 2147483648, does not fit in an int32_t, so
  // negating it before conversion would overflow.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {255, "255"},
      {-10, "-10"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(IntToStr(c.Input), Text(c.Expected));
  }
}

TEST(PaddingTest, Table) {
  struct Case {
    const char* Input;
    uint8_t Width;
    // Left and Right name the side that receives the spaces, so Left holds the right-aligned
    // result.
    const char* Left;
    const char* Right;
  };
  // Width is a minimum: "abcd" at width 3 comes back whole, and width 0 changes nothing.
  const Case cases[] = {
      {"7", 3, "  7", "7  "},      {"65", 3, " 65", "65 "},     {"255", 3, "255", "255"},
      {"abcd", 3, "abcd", "abcd"}, {"ab", 5, "   ab", "ab   "}, {"ab", 2, "ab", "ab"},
      {"ab", 1, "ab", "ab"},       {"ab", 0, "ab", "ab"},       {"", 3, "   ", "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Input) + " width " + std::to_string(c.Width));
    EXPECT_EQ(PadLeft(Text(c.Input), c.Width), Text(c.Left));
    EXPECT_EQ(PadRight(Text(c.Input), c.Width), Text(c.Right));
  }
  EXPECT_EQ(PadRight(Text(""), 50), Text(std::string(50, ' ')));
  // 255 is both the largest uint8_t width and the most a Text can hold.
  EXPECT_EQ(PadLeft(Text("x"), 255).Length(), 255u);
}

TEST(RepeatCharTest, LimitsTo132) {
  struct Case {
    uint8_t Count;
    std::size_t ExpectedLength;
  };
  // 132 is the last count honoured in full; 133 and 255 both give 132 characters.
  const Case cases[] = {{0, 0}, {1, 1}, {16, 16}, {132, 132}, {133, 132}, {255, 132}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Count));
    const Text text = RepeatChar('#', c.Count);
    EXPECT_EQ(text, Text(std::string(c.ExpectedLength, '#')));
  }
}

TEST(BinStrTest, Table) {
  struct Case {
    uint16_t Input;
    const char* Expected;
  };
  // The number of digits depends on the value: up to 255 it is eight, from 256 on sixteen, with
  // leading zeros kept in both.
  const Case cases[] = {
      {0, "00000000"},
      {5, "00000101"},
      {0x80, "10000000"},
      {255, "11111111"},
      {256, "0000000100000000"},
      {0x8001, "1000000000000001"},
      {0xFFFF, "1111111111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(BinStr(c.Input), Text(c.Expected));
  }
}

TEST(OnOffStrTest, BothTextsAreThreeCharacters) {
  // The trailing space belongs to the result; without it the two words would differ in length.
  EXPECT_EQ(OnOffStr(true), Text("On "));
  EXPECT_EQ(OnOffStr(false), Text("Off"));
}

}  // namespace
}  // namespace kaldir
