#include "frontend/typed_text.hpp"

#include <cstdint>
#include <optional>

#include "util/pc_charset.hpp"

namespace kaldir {

std::string TypedTextToPc(std::string_view utf8) {
  std::string codes;
  const std::optional<std::u32string> chars = DecodeUtf8(utf8);
  if (!chars) return codes;
  for (char32_t ch : *chars) {
    // Code page 865 has the currency sign where code page 437 has the right guillemet.
    const std::optional<uint8_t> code = ch == U'\u00A4' ? 0xAF : UnicodeToPcChar(ch);
    if (code && *code != 0) codes.push_back(static_cast<char>(*code));
  }
  return codes;
}

}  // namespace kaldir
