#pragma once

// The keys of a checked editor run, and the loop the program reads each of them in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dos/keys.hpp"

namespace kaldir::fuzz {

// Where the program reads a key: the modal loop that owns the keyboard.
enum class Context { Main, Editor, LoadPrompt, SavePrompt, FullView, Ended };

inline const char* ContextName(Context context) {
  switch (context) {
    case Context::Main:
      return "main loop";
    case Context::Editor:
      return "glyph editor";
    case Context::LoadPrompt:
      return "load prompt";
    case Context::SavePrompt:
      return "save prompt";
    case Context::FullView:
      return "full-font view";
    default:
      return "after the end";
  }
}

// Whether a key's character is the letter `upper` in either case, as the commands take it.
inline bool IsLetter(uint8_t character, char upper) {
  return character == static_cast<uint8_t>(upper) ||
         character == static_cast<uint8_t>(upper + ('a' - 'A'));
}

// The keys of one run. `Next` is told the context the key will be read in; nothing ends the
// run as if the keyboard went away.
class KeyFeed {
 public:
  virtual ~KeyFeed() = default;
  virtual std::optional<KeyPress> Next(Context context) = 0;
};

// Keys from a list, in order.
class ListFeed final : public KeyFeed {
 public:
  std::optional<KeyPress> Next(Context context) override {
    if (backspacesLeft_ > 0) {
      --backspacesLeft_;
      return KeyPress{key::kBackspace, 0};
    }
    if (next_ >= Keys.size()) return std::nullopt;
    const KeyPress key = Keys[next_++];
    if (key != kClearField) return key;
    backspacesLeft_ = FieldLength ? FieldLength(context) : kFieldCells;
    return Next(context);
  }
  void Char(uint8_t character) { Keys.push_back(KeyPress{character, 0}); }
  void Type(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) Char(byte);
  }
  // As many Backspaces as the prompt's field holds characters when this entry is reached:
  // FieldLength tells, or, without it, one for every cell of the field.
  void ClearField() { Keys.push_back(kClearField); }
  // The command letter, Backspaces over whatever the prompt offers, the name, Enter.
  void Command(char letter, const std::vector<uint8_t>& name) {
    Char(static_cast<uint8_t>(letter));
    ClearField();
    Type(name);
    Char(key::kEnter);
  }
  std::vector<KeyPress> Keys;
  // The number of characters in the field of the prompt whose key is read in `context`.
  std::function<std::size_t(Context context)> FieldLength;

 private:
  // The list never types character 0 with scan code 0, so the pair marks a ClearField entry.
  static constexpr KeyPress kClearField{0, 0};
  static constexpr std::size_t kFieldCells = 80;
  std::size_t next_ = 0;
  std::size_t backspacesLeft_ = 0;
};

}  // namespace kaldir::fuzz
