#pragma once

#include <string>
#include <string_view>

namespace kaldir {

// UTF-8 text with every control character a terminal would act on shown as an escape instead:
// the C0 codes but the line feed, DEL, and the C1 codes (U+0080 to U+009F, two bytes each),
// each byte as \xNN, so that a message quoting what a user gave cannot move the cursor, retitle
// the window or change the colours. Everything else is kept as it is.
std::string EscapeControls(std::string_view text);

}  // namespace kaldir
