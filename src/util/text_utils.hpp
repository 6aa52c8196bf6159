#pragma once

#include <cstdint>
#include <string>

#include "util/text.hpp"

namespace kaldir {

// Upper case of one PC character: a to z and the nine national small letters with a capital in
// the character set (æ ø å ä ç é ö ñ ü); every other code is returned unchanged.
uint8_t UpCaseChar(uint8_t ch);
// `UpCaseChar` applied to every character.
Text UpCaseStr(const Text& s);
// The same for a byte string of any length (host paths may be longer than a text).
std::string UpCaseBytes(std::string s);
// Decimal form, with a leading "-" when negative: 1 to 11 characters.
Text IntToStr(int32_t v);
// min(n, 132) copies of ch.
Text RepeatChar(uint8_t ch, uint8_t n);
// s followed by blanks up to w characters; s itself when it is already w or longer.
Text PadRight(const Text& s, uint8_t w);
// Blanks followed by s, w characters in all; s itself when it is already w or longer.
Text PadLeft(const Text& s, uint8_t w);
// The digits 0 and 1 of v, most significant first: 8 digits below 256, otherwise 16.
Text BinStr(uint16_t v);
// "On " (with a trailing blank) or "Off".
Text OnOffStr(bool b);

}  // namespace kaldir
