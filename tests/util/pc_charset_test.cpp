#include "util/pc_charset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kaldir {
namespace {

TEST(PcCharsetTest, TranslatesToUtf8) {
  struct Case {
    std::string Pc;
    std::string Utf8;
  };
  const Case cases[] = {
      {"KALDIR \xfe Another", "KALDIR \u25a0 Another"},
      {"\x9b\x9d", "\u00f8\u00d8"},
      {"\x91\x92\x86\x8f", "\u00e6\u00c6\u00e5\u00c5"},
      {"\xb0\xdb", "\u2591\u2588"},
      {"\rline\n", "\rline\n"},  // control characters keep their effect on a console
      {"\x01", "\x01"},
      {"\xff", "\u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Utf8);
    EXPECT_EQ(PcToUtf8(c.Pc), c.Utf8);
  }
}

TEST(PcCharsetTest, EveryCodeRoundTripsThroughUnicode) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto back = UnicodeToPcChar(PcCharToUnicode(static_cast<uint8_t>(code)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, code);
  }
}

TEST(PcCharsetTest, ParsesUtf8IntoPcBytes) {
  EXPECT_EQ(Utf8ToPc("\u00f8"), std::optional<std::string>("\x9b"));
  EXPECT_EQ(Utf8ToPc("Abc\u25a0"), std::optional<std::string>("Abc\xfe"));
  EXPECT_EQ(Utf8ToPc("\u263a"), std::optional<std::string>("\x01"));
  EXPECT_EQ(Utf8ToPc(""), std::optional<std::string>(""));
  EXPECT_FALSE(Utf8ToPc("\u20ac").has_value());    // the euro sign is not in the set
  EXPECT_FALSE(Utf8ToPc("\xc3").has_value());      // cut-off sequence
  EXPECT_FALSE(Utf8ToPc("\xc3\x28").has_value());  // bad continuation byte
  EXPECT_FALSE(Utf8ToPc("\xff").has_value());
  EXPECT_FALSE(Utf8ToPc("\xc1\x81").has_value());      // overlong form of "A"
  EXPECT_FALSE(Utf8ToPc("\xe0\x80\xaf").has_value());  // overlong form of "/"
  EXPECT_FALSE(Utf8ToPc("\xed\xa0\x80").has_value());  // a UTF-16 surrogate
}

}  // namespace
}  // namespace kaldir
