#include "frontend/key_script.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "util/pc_charset.hpp"

namespace kaldir {

namespace {

struct NamedKey {
  std::string_view Name;
  KeyPress Key;
};

constexpr std::array<NamedKey, 25> kNamedKeys{{
    {"Esc", {27, 0}},           {"Enter", {13, 0}},         {"Tab", {9, 0}},
    {"Space", {32, 0}},         {"Backspace", {8, 0}},      {"Up", {0, scan::kUp}},
    {"Down", {0, scan::kDown}}, {"Left", {0, scan::kLeft}}, {"Right", {0, scan::kRight}},
    {"Home", {0, scan::kHome}}, {"End", {0, scan::kEnd}},   {"PgUp", {0, scan::kPgUp}},
    {"PgDn", {0, scan::kPgDn}}, {"Ins", {0, scan::kIns}},   {"Del", {0, scan::kDel}},
    {"F1", {0, scan::kF1}},     {"F2", {0, scan::kF1 + 1}}, {"F3", {0, scan::kF1 + 2}},
    {"F4", {0, scan::kF1 + 3}}, {"F5", {0, scan::kF1 + 4}}, {"F6", {0, scan::kF1 + 5}},
    {"F7", {0, scan::kF1 + 6}}, {"F8", {0, scan::kF1 + 7}}, {"F9", {0, scan::kF1 + 8}},
    {"F10", {0, scan::kF10}},
}};

bool IsScriptSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// A decimal number from 1 to 255, nothing else.
std::optional<uint8_t> ParseByteNumber(std::string_view digits) {
  unsigned value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  auto [end, error] = std::from_chars(first, last, value);
  if (digits.empty() || error != std::errc() || end != last || value < 1 || value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

class Parser {
 public:
  explicit Parser(ScriptParseResult& result) : result_(result) {}

  // Parses one item; false after recording an error.
  bool Item(std::string_view word, int line) {
    line_ = line;
    for (const NamedKey& named : kNamedKeys) {
      if (word == named.Name) return AddKey(named.Key);
    }
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) return Fail("unknown item \"" + std::string(word) + "\"");
    const std::string_view kind = word.substr(0, colon);
    const std::string_view argument = word.substr(colon + 1);
    if (kind == "key") return KeyOfCharacter(argument);
    if (kind == "code" || kind == "ext") {
      const std::optional<uint8_t> number = ParseByteNumber(argument);
      if (!number) {
        return Fail("bad number \"" + std::string(argument) + "\" in " + std::string(kind) +
                    ": (1 to 255)");
      }
      return AddKey(kind == "code" ? KeyPress{*number, 0} : KeyPress{0, *number});
    }
    if (kind == "text") return TypedText(argument);
    if (kind == "shot" || kind == "dump") {
      if (argument.empty()) return Fail(std::string(kind) + ": needs a file name");
      ScriptItem item;
      item.Kind = kind == "shot" ? ScriptItemKind::Shot : ScriptItemKind::Dump;
      item.File = std::string(argument);
      item.Line = line_;
      result_.Items.push_back(std::move(item));
      return true;
    }
    return Fail("unknown item \"" + std::string(word) + "\"");
  }

 private:
  bool KeyOfCharacter(std::string_view utf8) {
    const std::optional<std::string> pc = Utf8ToPc(utf8);
    if (!pc) return Fail("character \"" + std::string(utf8) + "\" is not in the PC character set");
    if (pc->size() != 1) return Fail("key: takes exactly one character");
    return AddKey(KeyPress{static_cast<uint8_t>((*pc)[0]), 0});
  }

  bool TypedText(std::string_view utf8) {
    if (utf8.empty()) return Fail("text: needs at least one character");
    const std::optional<std::string> pc = Utf8ToPc(utf8);
    if (!pc) return Fail("text \"" + std::string(utf8) + "\" is not in the PC character set");
    for (char ch : *pc) {
      AddKey(KeyPress{static_cast<uint8_t>(ch), 0});
    }
    return true;
  }

  bool AddKey(KeyPress key) {
    ScriptItem item;
    item.Kind = ScriptItemKind::Key;
    item.Key = key;
    item.Line = line_;
    result_.Items.push_back(std::move(item));
    return true;
  }

  bool Fail(std::string message) {
    result_.Error = std::move(message);
    result_.ErrorLine = line_;
    result_.Items.clear();
    return false;
  }

  ScriptParseResult& result_;
  int line_ = 1;
};

}  // namespace

ScriptParseResult ParseKeyScript(std::string_view source) {
  ScriptParseResult result;
  Parser parser(result);
  int line = 1;
  std::size_t pos = 0;
  while (pos < source.size()) {
    const char ch = source[pos];
    if (ch == '\n') {
      ++line;
      ++pos;
    } else if (IsScriptSpace(ch)) {
      ++pos;
    } else if (ch == '#') {
      while (pos < source.size() && source[pos] != '\n') ++pos;
    } else {
      const std::size_t start = pos;
      while (pos < source.size() && !IsScriptSpace(source[pos])) ++pos;
      if (!parser.Item(source.substr(start, pos - start), line)) return result;
    }
  }
  return result;
}

ScriptKeySource::ScriptKeySource(std::vector<ScriptItem> items, std::string scriptName,
                                 Console& console)
    : items_(std::move(items)), scriptName_(std::move(scriptName)), console_(console) {}

std::optional<KeyPress> ScriptKeySource::NextKey() {
  if (saveFailed_ || !RunPictureItems()) return std::nullopt;
  if (next_ == items_.size()) return std::nullopt;
  ++keysHandedOut_;
  return items_[next_++].Key;
}

int ScriptKeySource::EndOfKeys() {
  if (saveFailed_) return kScreenSaveFailedExit;
  std::string message = "kaldir-script: " + scriptName_ +
                        ": the script ran out of keys while the program waits for a key";
  if (!items_.empty()) message += " (after line " + std::to_string(items_.back().Line) + ")";
  console_.WriteError(message + "\n");
  return kOutOfKeysExit;
}

bool ScriptKeySource::Finish() {
  if (saveFailed_) return false;
  std::size_t unreadKeys = 0;
  int firstUnreadLine = 0;
  for (; next_ < items_.size(); ++next_) {
    const ScriptItem& item = items_[next_];
    if (item.Kind == ScriptItemKind::Key) {
      if (unreadKeys++ == 0) firstUnreadLine = item.Line;
    } else if (!SavePicture(item)) {
      return false;
    }
  }
  if (unreadKeys > 0) {
    console_.WriteError("kaldir-script: " + scriptName_ + ": the program ended with " +
                        std::to_string(unreadKeys) + " key(s) unread, from line " +
                        std::to_string(firstUnreadLine) + "\n");
  }
  return true;
}

bool ScriptKeySource::RunPictureItems() {
  while (next_ < items_.size() && items_[next_].Kind != ScriptItemKind::Key) {
    if (!SavePicture(items_[next_])) return false;
    ++next_;
  }
  return true;
}

bool ScriptKeySource::SavePicture(const ScriptItem& item) {
  std::string error = "no screen to save";
  if (saver_ && saver_(item, error)) return true;
  console_.WriteError("kaldir-script: " + scriptName_ + ":" + std::to_string(item.Line) + ": " +
                      error + "\n");
  saveFailed_ = true;
  return false;
}

}  // namespace kaldir
