/*
 * Converts text between the PC character set and Unicode, with UTF-8 as the outside form. Two
 * tables and a few special cases map single characters, and the string functions are built on them
 * together with the UTF-8 encoder and decoder. Going to PC bytes is all or nothing: one malformed
 * sequence or one character without a code makes the whole conversion answer nothing.
 */
#include "util/pc_charset.hpp"

#include <array>

namespace kaldir {

namespace {

// clang-format off
// Screen symbols of codes 0x00 to 0x1F.
constexpr std::array<char32_t, 32> kLowSymbols{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Codes 0x80 to 0xFF: code page 437, with ø (0x9B) and Ø (0x9D) of the Nordic page.
constexpr std::array<char32_t, 128> kHighChars{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// clang-format on

constexpr char32_t kHouse = 0x2302;  // symbol of 0x7F

}  // namespace

// Gives the screen symbol even for control codes: 0x0A becomes U+25D9, not a line feed. PcToUtf8
// therefore keeps such codes away from it.
char32_t PcCharToUnicode(uint8_t code) {
  if (code < 0x20) return kLowSymbols[code];
  if (code == 0x7F) return kHouse;
  if (code < 0x80) return code;
  return kHighChars[code - 0x80];
}

// Values below 0x80 keep their number, control codes included. A control code and its screen
// symbol thus share one result: both U+0001 and U+263A give 1.
std::optional<uint8_t> UnicodeToPcChar(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  if (ch == kHouse) return 0x7F;
  // Entry 0 is no symbol, and character 0 was already answered above, so the search starts at 1.
  for (std::size_t i = 1; i < kLowSymbols.size(); ++i) {
    if (kLowSymbols[i] == ch) return static_cast<uint8_t>(i);
  }
  for (std::size_t i = 0; i < kHighChars.size(); ++i) {
    // U+00F8 is found at index 27, which gives 0x80 + 27 = 0x9B.
    if (kHighChars[i] == ch) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t ch) {
  auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const auto c = static_cast<uint32_t>(ch);
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    // The lead byte carries the top bits and each following byte six more: U+00F8 becomes C3 B8.
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string PcToUtf8(std::string_view pcBytes) {
  std::string out;
  out.reserve(pcBytes.size());
  for (char byte : pcBytes) {
    const auto code = static_cast<uint8_t>(byte);
    // Control codes pass through as bytes, so line feeds and tabs keep their effect instead of
    // turning into symbols.
    if (code < 0x20 || code == 0x7F) {
      out.push_back(byte);
    } else {
      AppendUtf8(out, PcCharToUnicode(code));
    }
  }
  return out;
}

// Moves pos past the character only on success. On failure pos stays at the start of the sequence;
// the end of the text also answers nothing.
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t ch = 0;
  // The lowest value that needs this sequence length, used below to refuse longer encodings than
  // necessary.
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
  // The lead byte and all its followers must fit in what is left: with extra 2, at least three
  // bytes are needed.
  if (text.size() - pos <= extra) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  // C0 80, for example, decodes to 0, which is below 0x80 and so refused. Surrogates and values
  // past the end of Unicode are refused too.
  if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return ch;
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> ch = DecodeUtf8At(utf8, pos);
    // The loop condition rules out the end of the text, so nothing here means a malformed
    // sequence.
    if (!ch) return std::nullopt;
    out.push_back(*ch);
  }
  return out;
}

// Empty input gives an empty string, which differs from the missing value that reports a failure.
std::optional<std::string> Utf8ToPc(std::string_view utf8) {
  const std::optional<std::u32string> chars = DecodeUtf8(utf8);
  if (!chars) return std::nullopt;
  std::string out;
  for (char32_t ch : *chars) {
    const auto code = UnicodeToPcChar(ch);
    if (!code) return std::nullopt;
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

}  // namespace kaldir
