#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/pc_charset.hpp"

namespace kaldir {

// Code page 865 as the converter labels glyphs: the program's PC character set, except that
// 0xAF is the currency sign as in the real Nordic page. Codes 0x01 to 0x1F and 0x7F are the
// picture symbols (☺ ... ⌂) and 0x00 is U+0000, so every code has a character of its own.
char32_t CodeToUnicode(uint8_t code);

// The code of a Unicode character. `Exact` is false for the characters that reach a code only
// as a second choice (» for 0xAF, the ASCII control characters for the picture symbols), so
// that a glyph of the code's own character wins over them when a font has both.
struct CodeMatch {
  uint8_t Code = 0;
  bool Exact = true;
};
std::optional<CodeMatch> UnicodeToCode(char32_t ch);

// The byte offset of the first invalid UTF-8 sequence, if any.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

std::string Utf8Of(char32_t ch);

}  // namespace kaldir
