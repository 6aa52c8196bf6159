#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaldir {

// What a code of a named character set stands for: a character, a control code (which has
// none to show), or nothing (a code the set leaves unassigned).
struct CodeMeaning {
  enum class Kind { Character, Control, Unassigned };
  Kind What = Kind::Unassigned;
  char32_t Character = 0;
};

// U+0000 to U+001F and U+007F to U+009F: the control codes of ISO 646, ISO 8859 and ISO 10646.
bool IsControlCharacter(char32_t ch);

// A character set that a font names for its codes: ISO 10646, the ISO 8859 parts, KOI8, the
// code pages, JIS X 0201, and the 94 x 94 sets GB 2312, JIS X 0208 and KS C 5601, as the C
// library's iconv knows them. Code page 865 itself maps each code to the character the
// converter gives it, the picture symbols included.
class CharacterSet {
 public:
  // The set an X font (BDF or PCF) names with CHARSET_REGISTRY and CHARSET_ENCODING
  // ("ISO8859" and "2", "ISO10646" and "1", "KOI8" and "R"); nothing for one not known, such as
  // "FontSpecific".
  static std::optional<CharacterSet> OfXFont(std::string_view registry, std::string_view encoding);
  // A set named as yaff's `encoding` names it ("iso8859-2", "cp437", "koi8-r", "unicode").
  static std::optional<CharacterSet> Named(std::string_view name);

  CodeMeaning Meaning(uint32_t code) const;
  // "ISO8859-2", as the font names it.
  const std::string& Name() const { return name_; }

 private:
  enum class Shape { Unicode, OneByte, NinetyFourSquared };
  static std::optional<CharacterSet> Load(std::string name, const std::string& iconvName,
                                          Shape shape);

  std::string name_;
  Shape shape_ = Shape::Unicode;
  // For the byte sets, the character of each code; for the 94 x 94 sets, of each code
  // 0x2121 to 0x7E7E by row and column; kUnassigned where the set has none.
  std::vector<char32_t> table_;
};

}  // namespace kaldir
