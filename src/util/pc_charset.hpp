#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kaldir {

// The PC character set of the program: code page 437 with ø at 0x9B and Ø at 0x9D.
// Codes 0x01 to 0x1F and 0x7F have picture symbols (☺, ♥, ⌂ ...) on the screen.

// The Unicode character of a PC code as the screen shows it (0x00 is U+0000).
char32_t PcCharToUnicode(uint8_t code);
// The PC code of a Unicode character, if the character set has it. ASCII control characters
// map to themselves, and the picture symbols of 0x01 to 0x1F and 0x7F map to their codes.
std::optional<uint8_t> UnicodeToPcChar(char32_t ch);

// PC bytes to UTF-8 for a console: control codes below 0x20 and 0x7F are passed through as
// the control characters they are (so CR and LF keep their effect); all others are translated.
std::string PcToUtf8(std::string_view pcBytes);
// UTF-8 to PC bytes. Returns nothing when the input is not valid (strict) UTF-8 or holds a
// character the PC character set lacks.
std::optional<std::string> Utf8ToPc(std::string_view utf8);

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF. Decodes the character
// at `pos` and moves `pos` past it; nothing (and `pos` unchanged) when the bytes there are not
// a whole valid character.
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos);
// The characters of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace kaldir
