/*
 * Pins the mapping between the 256 codes of a font and Unicode, in both directions, and the search
 * for invalid UTF-8. A few codes are checked against fixed characters first, then all 256 are sent
 * to Unicode and back. Characters that only stand in for a code's own character must reach it
 * marked as not exact.
 */
#include "convert/code_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kaldir {
namespace {

TEST(CodePageTest, LabelsCodesWithTheirCharacters) {
  struct Case {
    uint8_t Code;
    char32_t Unicode;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x01, 0x263A}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041},
      {0x7F, 0x2302}, {0x91, 0x00E6}, {0x9B, 0x00F8}, {0x9D, 0x00D8}, {0xAE, 0x00AB},
      {0xAF, 0x00A4}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Code));
    EXPECT_EQ(CodeToUnicode(c.Code), c.Unicode);
  }
}

// This also proves that no two codes share a character, since one of them would come back as the
// other.
TEST(CodePageTest, EveryCodeComesBackExactlyFromItsCharacter) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto match = UnicodeToCode(CodeToUnicode(static_cast<uint8_t>(code)));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Code, code);
    EXPECT_TRUE(match->Exact);
  }
}

// Code 0xAF has ¤ as its own character, so » reaches it only as second choice.
TEST(CodePageTest, SecondChoiceCharactersReachTheirCodesWeakly) {
  struct Case {
    char32_t Unicode;
    uint8_t Code;
  };
  const Case cases[] = {{0x00BB, 0xAF}, {0x0001, 0x01}, {0x000A, 0x0A}, {0x007F, 0x7F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Unicode));
    const auto match = UnicodeToCode(c.Unicode);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Code, c.Code);
    EXPECT_FALSE(match->Exact);
  }
  EXPECT_FALSE(UnicodeToCode(0x00A2).has_value());  // ¢: code page 437's 0x9B, not ours
  EXPECT_FALSE(UnicodeToCode(0x0391).has_value());
}

TEST(CodePageTest, FindsTheFirstInvalidUtf8Sequence) {
  struct Case {
    std::string Name;
    std::string Text;
    std::optional<std::size_t> Offset;
  };
  // The offset is that of the sequence's first byte, not of the byte that spoils it: the surrogate
  // after "x" gives 1.
  const Case cases[] = {
      {"valid", "a\u00e6\u263a\U0001F600", std::nullopt},
      {"stray continuation", "ab\x80", 2},
      {"overlong", "\xC0\xAF", 0},
      {"surrogate", "x\xED\xA0\x80", 1},
      {"cut short", "\xE2\x98", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindInvalidUtf8(c.Text), c.Offset);
  }
}

}  // namespace
}  // namespace kaldir
