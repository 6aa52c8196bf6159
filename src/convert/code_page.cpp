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
  return CodeMatch{*code, CodeToUnicode(*code) == ch};
}

std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t ch = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    ch = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    ch = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    ch = lead & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos <= extra) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return ch;
}

std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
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
