/*
 * Checks Text, a byte string that holds at most 255 bytes and cuts or refuses what goes beyond.
 * The tests cover filling it, reading parts of it and changing it in place, with positions past
 * its end included.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kaldir {
namespace {

TEST(TextTest, ConstructionCutsAtTheLimit) {
  const std::string longBytes(300, 'x');
  const Text text(longBytes);
  EXPECT_EQ(text.Length(), 255u);
  EXPECT_TRUE(text.Full());
  EXPECT_EQ(text.View(), std::string(255, 'x'));
}

TEST(TextTest, AppendStopsWhenFull) {
  // 254 bytes leave room for exactly one more, so the second Append returns false and changes
  // nothing.
  Text text(std::string(254, 'a'));
  EXPECT_TRUE(text.Append('b'));
  EXPECT_FALSE(text.Append('c'));
  EXPECT_EQ(text.Length(), 255u);
  EXPECT_EQ(text[254], 'b');

  // 200 and 100 bytes make 300; the join keeps all of the first and only 55 of the second.
  Text joined = Text(std::string(200, 'a')) + Text(std::string(100, 'b'));
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined[199], 'a');
  EXPECT_EQ(joined[200], 'b');
}

TEST(TextTest, HoldsEveryByteValue) {
  Text text;
  // Codes 0 to 254 fill the text exactly, and the leading zero does not end it.
  for (int code = 0; code < 255; ++code) text.Append(static_cast<uint8_t>(code));
  ASSERT_EQ(text.Length(), 255u);
  for (int code = 0; code < 255; ++code) EXPECT_EQ(text[static_cast<std::size_t>(code)], code);
}

TEST(TextTest, SlicesAndSearch) {
  const Text text("C:\\FONTS\\SMALL.FNT");
  EXPECT_EQ(text.Left(2), Text("C:"));
  EXPECT_EQ(text.Left(100), text);
  // Positions count from 0: the nine characters before SMALL take 0 to 8. A count that is too
  // large stops at the end, and a start beyond it gives an empty text.
  EXPECT_EQ(text.Mid(9, 5), Text("SMALL"));
  EXPECT_EQ(text.Mid(9, 100), Text("SMALL.FNT"));
  EXPECT_EQ(text.Mid(50, 3), Text());
  EXPECT_TRUE(text.Contains('.'));
  EXPECT_FALSE(text.Contains('/'));
}

TEST(TextTest, SetAndTruncateStayInsideTheText) {
  Text text("abc");
  text.Set(1, 'X');
  text.Set(5, 'Y');  // beyond the end: ignored
  EXPECT_EQ(text, Text("aXc"));
  // A limit above the length leaves the text as it is and never pads it.
  text.Truncate(10);
  EXPECT_EQ(text.Length(), 3u);
  text.Truncate(1);
  EXPECT_EQ(text, Text("a"));
}

}  // namespace
}  // namespace kaldir
