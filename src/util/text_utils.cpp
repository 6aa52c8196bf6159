#include "util/text_utils.hpp"

#include <array>
#include <utility>

namespace kaldir {

namespace {

// The national small letters of the PC character set that have a capital in it.
constexpr std::array<std::pair<uint8_t, uint8_t>, 9> kNationalPairs{{
    {0x91, 0x92},  // æ Æ
    {0x9B, 0x9D},  // ø Ø
    {0x86, 0x8F},  // å Å
    {0x84, 0x8E},  // ä Ä
    {0x87, 0x80},  // ç Ç
    {0x82, 0x90},  // é É
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
    {0x81, 0x9A},  // ü Ü
}};

}  // namespace

uint8_t UpCaseChar(uint8_t ch) {
  if (ch >= 0x61 && ch <= 0x7A) return static_cast<uint8_t>(ch - 0x20);
  if (ch <= 0x5A) return ch;
  for (const auto& [small, capital] : kNationalPairs) {
    if (ch == small) return capital;
  }
  return ch;
}

Text UpCaseStr(const Text& s) {
  Text result = s;
  for (std::size_t i = 0; i < result.Length(); ++i) result.Set(i, UpCaseChar(result[i]));
  return result;
}

std::string UpCaseBytes(std::string s) {
  for (char& ch : s) ch = static_cast<char>(UpCaseChar(static_cast<uint8_t>(ch)));
  return s;
}

Text IntToStr(int32_t v) {
  // Work on the magnitude as an unsigned number so that -2147483648 needs no special case.
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  std::array<uint8_t, 11> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  if (v < 0) result.Append('-');
  while (count > 0) result.Append(digits[--count]);
  return result;
}

Text RepeatChar(uint8_t ch, uint8_t n) {
  constexpr uint8_t kMaxRepeat = 132;
  if (n > kMaxRepeat) n = kMaxRepeat;
  Text result;
  for (uint8_t i = 0; i < n; ++i) result.Append(ch);
  return result;
}

Text PadRight(const Text& s, uint8_t w) {
  Text result = s;
  while (result.Length() < w) result.Append(' ');
  return result;
}

Text PadLeft(const Text& s, uint8_t w) {
  if (s.Length() >= w) return s;
  Text result;
  for (std::size_t i = s.Length(); i < w; ++i) result.Append(' ');
  result.Append(s);
  return result;
}

Text BinStr(uint16_t v) {
  const std::size_t digits = v < 256 ? 8 : 16;
  Text result = RepeatChar('0', static_cast<uint8_t>(digits));
  for (std::size_t i = 0; i < digits; ++i) {
    if ((v >> i) & 1u) result.Set(digits - 1 - i, '1');
  }
  return result;
}

Text OnOffStr(bool b) { return b ? Text("On ") : Text("Off"); }

}  // namespace kaldir
