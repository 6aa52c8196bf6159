#pragma once

#include "app/editor.hpp"
#include "util/text.hpp"

namespace kaldir {

// The L and S commands: prompt for a name, transfer the whole font image, report the outcome.
// The name the load prompt offers while no name has been entered.
inline constexpr const char* kDefaultFontFile = "ORBALON.FNT";
// The cells of the name field; a name typed into it is at most one shorter.
inline constexpr uint8_t kNameFieldWidth = 50;

void LoadFont(Editor& editor);
void SaveFont(Editor& editor);
// The part of a font path after its last backslash, at most 12 characters.
Text FileNamePart(const Text& fontPath);

}  // namespace kaldir
