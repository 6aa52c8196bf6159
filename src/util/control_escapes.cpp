/*
 * Copies text byte by byte, replacing control characters with hexadecimal escapes; an ESC byte
 * becomes the four characters \x1b.
 */
#include "util/control_escapes.hpp"

#include <cstdint>

namespace kaldir {

namespace {

void AppendEscaped(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    // 0xC2 also leads printable characters, so the second byte decides: C2 85 is escaped, C2 A9 is
    // kept.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                    static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    if (c1) {
      AppendEscaped(out, byte);
      // Advancing i here keeps the loop from visiting the second byte again.
      AppendEscaped(out, static_cast<uint8_t>(text[++i]));
    } else if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      AppendEscaped(out, byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kaldir
