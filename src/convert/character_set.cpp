/*
 * Turns the codes of a font's glyphs into Unicode characters. OfXFont and Named pick a character
 * set from its name and pass it to Load, which converts all codes of a byte or 94 x 94 set in
 * advance. Meaning then needs only a table lookup, or a range check for Unicode sets, which have
 * no table. A set that cannot be loaded is reported as nullopt.
 */
#include "convert/character_set.hpp"

#include <iconv.h>

#include <array>
#include <memory>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

// Lies beyond the last Unicode character, so no converted character can be mistaken for it.
constexpr char32_t kUnassigned = 0xFFFFFFFF;
constexpr uint32_t kRowFirst = 0x21;
constexpr uint32_t kRowSize = 94;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) {
    // Changes ASCII letters only, so the result does not depend on the locale.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

// Closes the conversion on every way out.
struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenFrom(const std::string& name) {
  const iconv_t handle = iconv_open("UTF-32LE", name.c_str());
  // iconv_open reports failure as -1, not as null. Without this translation the closer would later
  // be run on an invalid handle.
  if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(handle);
}

// The one character `bytes` stand for in the conversion's set, or kUnassigned.
char32_t Convert(iconv_t handle, std::string bytes) {
  // Returns the conversion to its initial state, so that a code that failed before cannot affect
  // this one.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::array<char, 16> out{};
  char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  char* outPos = out.data();
  std::size_t outLeft = out.size();
  // Success means all input was used and exactly one 4-byte character came out; a code that
  // converts to two characters yields 8 bytes and counts as unassigned.
  if (iconv(handle, &in, &inLeft, &outPos, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0 || out.size() - outLeft != 4) {
    return kUnassigned;
  }
  return static_cast<char32_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
                               static_cast<uint8_t>(out[2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24);
}

bool IsCodePage865(const std::string& name) {
  return name == "CP865" || name == "IBM865" || name == "IBM-CP865" || name == "865" ||
         name == "CSIBM865";
}

}  // namespace

bool IsControlCharacter(char32_t ch) { return ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F); }

std::optional<CharacterSet> CharacterSet::Load(std::string name, const std::string& iconvName,
                                               Shape shape) {
  CharacterSet set;
  set.name_ = std::move(name);
  set.shape_ = shape;
  if (shape == Shape::Unicode) return set;
  // Uses the program's own table, so this set loads whether or not iconv knows it.
  if (IsCodePage865(Upper(iconvName))) {
    for (int code = 0; code < 256; ++code) {
      set.table_.push_back(CodeToUnicode(static_cast<uint8_t>(code)));
    }
    return set;
  }
  const IconvHandle handle = OpenFrom(iconvName);
  if (!handle) return std::nullopt;
  const auto conversion = static_cast<iconv_t>(handle.get());
  if (shape == Shape::OneByte) {
    for (int code = 0; code < 256; ++code) {
      // Bytes without a character are stored as kUnassigned rather than left out, because the
      // index in the table is the code.
      set.table_.push_back(Convert(conversion, std::string(1, static_cast<char>(code))));
    }
    return set;
  }
  // The 94 x 94 sets are converted as their EUC forms, each byte with its top bit set.
  for (uint32_t row = 0; row < kRowSize; ++row) {
    for (uint32_t column = 0; column < kRowSize; ++column) {
      const std::string bytes = {static_cast<char>((kRowFirst + row) | 0x80),
                                 static_cast<char>((kRowFirst + column) | 0x80)};
      // Fills the table row by row; Meaning relies on this order when it computes its index.
      set.table_.push_back(Convert(conversion, bytes));
    }
  }
  return set;
}

std::optional<CharacterSet> CharacterSet::OfXFont(std::string_view registry,
                                                  std::string_view encoding) {
  const std::string upperRegistry = Upper(registry);
  const std::string upperEncoding = Upper(encoding);
  const std::string name = upperRegistry + "-" + upperEncoding;
  if (upperRegistry == "ISO10646") return Load(name, "", Shape::Unicode);
  // Registries are matched by prefix because they may carry a year, as in JISX0208.1983.
  if (upperRegistry.starts_with("ISO646")) return Load(name, "ASCII", Shape::OneByte);
  if (upperRegistry.starts_with("JISX0201")) return Load(name, "JIS_X0201", Shape::OneByte);
  if (upperRegistry.starts_with("GB2312")) return Load(name, "EUC-CN", Shape::NinetyFourSquared);
  if (upperRegistry.starts_with("JISX0208")) {
    return Load(name, "EUC-JP", Shape::NinetyFourSquared);
  }
  if (upperRegistry.starts_with("KSC5601")) return Load(name, "EUC-KR", Shape::NinetyFourSquared);
  if (upperRegistry.empty()) return std::nullopt;
  // ISO8859-2, KOI8-R, CP1251-..., IBM-CP437, MICROSOFT-CP1252: the whole name, else the
  // encoding alone, as iconv names them.
  if (std::optional<CharacterSet> set = Load(name, name, Shape::OneByte)) return set;
  // MICROSOFT-CP1252 is found here as CP1252. The length test keeps a lone digit, such as the 1 of
  // ISO8859-1, from being tried as a name.
  if (upperEncoding.size() > 1) return Load(name, upperEncoding, Shape::OneByte);
  return std::nullopt;
}

std::optional<CharacterSet> CharacterSet::Named(std::string_view name) {
  const std::string upper = Upper(name);
  if (upper == "UNICODE" || upper == "ISO10646" || upper == "ISO10646-1" || upper == "UCS") {
    return Load(upper, "", Shape::Unicode);
  }
  // Asking for no character set gives the same nullopt as a name iconv does not know.
  if (upper == "RAW" || upper.empty()) return std::nullopt;
  return Load(upper, upper, Shape::OneByte);
}

CodeMeaning CharacterSet::Meaning(uint32_t code) const {
  char32_t ch = kUnassigned;
  if (shape_ == Shape::Unicode) {
    // Surrogates are not characters, so they stay unassigned.
    if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) ch = code;
  } else if (shape_ == Shape::OneByte) {
    if (code < table_.size()) ch = table_[code];
  } else {
    // Bytes below 0x21 wrap to huge unsigned values, so the single comparison with 94 checks both
    // ends. Code 0x2422 gives row 3, column 1 and index 3 * 94 + 1 = 283.
    const uint32_t row = (code >> 8) - kRowFirst;
    const uint32_t column = (code & 0xFF) - kRowFirst;
    if (code <= 0xFFFF && row < kRowSize && column < kRowSize) ch = table_[row * kRowSize + column];
  }
  if (ch == kUnassigned) return {CodeMeaning::Kind::Unassigned, 0};
  if (IsControlCharacter(ch)) return {CodeMeaning::Kind::Control, ch};
  return {CodeMeaning::Kind::Character, ch};
}

}  // namespace kaldir
