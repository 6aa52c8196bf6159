#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.hpp"
#include "dos/keys.hpp"

namespace kaldir {

// One step of a key script: a key press to hand to the program, or a picture of the screen to
// save before the next key is read.
enum class ScriptItemKind { Key, Shot, Dump };

struct ScriptItem {
  ScriptItemKind Kind = ScriptItemKind::Key;
  KeyPress Key{};    // Key: the press
  std::string File;  // Shot, Dump: the host file to write, as written in the script
  int Line = 0;      // where the item stands in the script, counted from 1

  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

struct ScriptParseResult {
  std::vector<ScriptItem> Items;
  // Empty when the whole script was understood; otherwise what went wrong at ErrorLine.
  std::string Error;
  int ErrorLine = 0;

  bool Ok() const { return Error.empty(); }
};

// Parses a key script: whitespace-separated items, where a `#` that starts an item begins a
// comment running to the end of its line (so `key:#` still types a `#`). Items:
//   Esc Enter Tab Space Backspace            the keys with codes 27, 13, 9, 32, 8
//   Up Down Left Right F1 ... F10            extended keys (scan codes 72, 80, 75, 77, 59-68)
//   Home End PgUp PgDn Ins Del               extended keys (71, 79, 73, 81, 82, 83)
//   key:X     the key whose character is the single (UTF-8) character X
//   code:N    a key with character code N, 1 to 255 (decimal)
//   ext:N     an extended key with scan code N, 1 to 255 (decimal)
//   text:WORD the characters of WORD, one key each
//   shot:FILE the screen as an indexed-colour PNG; dump:FILE as 307,200 colour indices
// Characters are translated from UTF-8 to the PC character set. Parsing stops at the first
// error.
ScriptParseResult ParseKeyScript(std::string_view source);

// Hands out the keys of a parsed script. Before each key, and before reporting that none is
// left, it carries out the shot and dump items that stand in front of it, so that each picture
// shows the screen as the program left it while waiting for that key.
class ScriptKeySource final : public KeySource {
 public:
  // Saves the screen for a shot or dump item; returns false, with a message for standard
  // error, when the file could not be written.
  using ScreenSaver = std::function<bool(const ScriptItem& item, std::string& error)>;

  // `scriptName` names the script in messages to `console`'s error stream.
  ScriptKeySource(std::vector<ScriptItem> items, std::string scriptName, Console& console);

  void SetScreenSaver(ScreenSaver saver) { saver_ = std::move(saver); }

  std::optional<KeyPress> NextKey() override;
  // Says on standard error that the script ran out while the program waited for a key, and
  // returns kOutOfKeysExit; after a failed shot or dump, which was reported already, returns
  // kScreenSaveFailedExit.
  int EndOfKeys() override;

  // Called once the program has ended: carries out every shot and dump item not yet run (the
  // pictures then show the last graphics screen) and warns on standard error about keys the
  // program never read. Returns false when a picture could not be saved.
  bool Finish();

  std::size_t KeysHandedOut() const { return keysHandedOut_; }

  static constexpr int kOutOfKeysExit = 3;
  static constexpr int kScreenSaveFailedExit = 4;

 private:
  // Carries out the shot and dump items at the read position; false when one failed.
  bool RunPictureItems();
  bool SavePicture(const ScriptItem& item);

  std::vector<ScriptItem> items_;
  std::string scriptName_;
  Console& console_;
  ScreenSaver saver_;
  std::size_t next_ = 0;
  std::size_t keysHandedOut_ = 0;
  bool saveFailed_ = false;
};

}  // namespace kaldir
