/*
 * Lays the currency sign at 0xAF over the program's PC character table in both directions, and
 * wraps the UTF-8 helpers for whole texts and single characters.
 */
#include "convert/code_page.hpp"

#include "util/pc_charset.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kCurrencyCode = 0xAF;
constexpr char32_t kCurrencySign = 0x00A4;
constexpr char32_t kRightGuillemet = 0x00BB;

}  // namespace

char32_t CodeToUnicode(uint8_t code) {
  if (code == kCurrencyCode) return kCurrencySign;
  return PcCharToUnicode(code);
}

std::optional<CodeMatch> UnicodeToCode(char32_t ch) {
  if (ch == kCurrencySign) return CodeMatch{kCurrencyCode, true};
  if (ch == kRightGuillemet) return CodeMatch{kCurrencyCode, false};
  const std::optional<uint8_t> code = UnicodeToPcChar(ch);
  if (!code) return std::nullopt;
  // Turning the found code back shows whether ch is the code's own character or a second choice
  // for it.
  return CodeMatch{*code, CodeToUnicode(*code) == ch};
}

std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Relies on DecodeUtf8At moving pos past each character it decodes.
    if (!DecodeUtf8At(text, pos)) return pos;
  }
  return std::nullopt;
}

std::string Utf8Of(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

}  // namespace kaldir
