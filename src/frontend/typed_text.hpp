#pragma once

#include <string>
#include <string_view>

namespace kaldir {

// Typed text as the PC codes a PC keyboard would give: each character through code page 865
// (the program's character set, with ¤ also at 0xAF); characters it lacks, invalid UTF-8 and
// NUL are dropped.
std::string TypedTextToPc(std::string_view utf8);

}  // namespace kaldir
