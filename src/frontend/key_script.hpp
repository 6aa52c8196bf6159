#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.hpp"
#include "dos/keys.hpp"
#include "frontend/script_stream.hpp"
#include "util/result.hpp"

namespace kaldir {

// One step of a key script: a key press to hand to the program, or a picture of the screen to
// save before the next key is read, or the start or end of an animation of the screens at the
// key waits between.
enum class ScriptItemKind { Key, Shot, Dump, Record, Stop };

struct ScriptItem {
  ScriptItemKind Kind = ScriptItemKind::Key;
  KeyPress Key{};    // Key: the press
  std::string File;  // Shot, Dump, Record: the host file to write, as written in the script
  int64_t Line = 0;  // where the item stands in the script, counted from 1

  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// Reads a key script item by item from a stream, keeping only the block being read and the item
// at hand. Items are whitespace-separated; a `#` that starts an item begins a comment running to
// the end of its line (so `key:#` still types a `#`). Items:
//   Esc Enter Tab Space Backspace            the keys with codes 27, 13, 9, 32, 8
//   Up Down Left Right F1 ... F10            extended keys (scan codes 72, 80, 75, 77, 59-68)
//   Home End PgUp PgDn Ins Del               extended keys (71, 79, 73, 81, 82, 83)
//   key:X     the key whose character is the single (UTF-8) character X
//   code:N    a key with character code N, 1 to 255 (decimal)
//   ext:N     an extended key with scan code N, 1 to 255 (decimal)
//   text:WORD the characters of WORD, one key each (WORD may be of any length)
//   shot:FILE the screen as an indexed-colour PNG; dump:FILE as 307,200 colour indices
//   record:FILE  an animated GIF of the screen at every key wait from here on, ended by
//             `stop`, the next `record:` or the end of the run; `stop` without a recording
//             under way is a fault
// Characters are translated from UTF-8 to the PC character set. Any other item is at most
// kMaxItemBytes long. Reading stops at the first error.
class ScriptReader {
 public:
  static constexpr std::size_t kMaxItemBytes = 8192;

  explicit ScriptReader(ScriptStream& stream);

  // The next item; nothing at the end of the script or once an error was met.
  std::optional<ScriptItem> Next();

  // Whether reading stopped at an error: a fault of the script at ErrorLine, or, when
  // ReadFailed, the stream's (Error then holds the system's reason).
  bool Failed() const { return !error_.empty(); }
  bool ReadFailed() const { return readFailed_; }
  const std::string& Error() const { return error_; }
  int64_t ErrorLine() const { return errorLine_; }

 private:
  // The byte at the read position, or -1 at the end of the script or a read error.
  int Peek();
  bool Fill();
  // Reads the rest of a word that began with `text:` a block at a time.
  std::optional<ScriptItem> NextTextKey();
  bool ReadTextBlock();
  std::optional<ScriptItem> Word();
  std::optional<ScriptItem> KeyItem(KeyPress key) const;
  std::optional<ScriptItem> Fail(std::string message);

  ScriptStream& stream_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  int64_t line_ = 1;
  int64_t itemLine_ = 1;
  std::string word_;
  // A `text:` item in progress: its characters not yet handed out, the bytes of a character cut
  // by the end of a block, and whether the word goes on in the stream.
  std::string text_;
  std::size_t textNext_ = 0;
  std::string textCarry_;
  bool inText_ = false;
  std::string error_;
  int64_t errorLine_ = 0;
  bool readFailed_ = false;
  bool recording_ = false;  // a record: item stands before, with no stop since
};

// What went wrong in a script, and on which line.
struct ScriptError {
  int64_t Line = 0;
  std::string Message;
};

// The items of a whole script, or what is wrong with it.
using ParsedScript = Result<std::vector<ScriptItem>, ScriptError>;

// Reads a whole script held in memory into a list (for tests and small scripts).
ParsedScript ParseKeyScript(std::string_view source);

// Hands out the keys of a script as a reader gives them. Before each key, and before reporting
// that none is left, it carries out the picture items (shot, dump, record, stop) that stand in
// front of it, so that each picture shows the screen as the program left it while waiting for
// that key. A fault in the script met on the way is reported when it is reached and ends the
// keys.
class ScriptKeySource final : public KeySource {
 public:
  // Carries out a picture item (saves the screen for a shot or dump, starts or stops a
  // recording); a message for standard error when a file could not be written.
  using ScreenSaver = std::function<MessageStatus(const ScriptItem& item)>;
  // Called at the start of every key read, the moment the program waits for a key (a recording
  // takes its frame); a message when that fails, which ends the keys as a failed picture does.
  using KeyWaitHook = std::function<MessageStatus()>;

  // `scriptName` names the script in messages to `console`'s error stream.
  ScriptKeySource(ScriptReader& reader, std::string scriptName, Console& console);

  void SetScreenSaver(ScreenSaver saver) { saver_ = std::move(saver); }
  void SetKeyWaitHook(KeyWaitHook hook) { keyWaitHook_ = std::move(hook); }

  std::optional<KeyPress> NextKey() override;
  // Says on standard error that the script ran out while the program waited for a key, and
  // returns kOutOfKeysExit; after a failed shot or dump, or a fault in the script, which were
  // reported already, returns kScreenSaveFailedExit or kScriptErrorExit.
  int EndOfKeys() override;

  // Called once the program has ended with `programExit`: reads the rest of the script,
  // carrying out every shot and dump item not yet run (the pictures then show the last
  // graphics screen), and warns on standard error about keys the program never read. Returns
  // the runner's exit code: `programExit`, or the code of a failure met on the way.
  int Finish(int programExit);

  std::size_t KeysHandedOut() const { return keysHandedOut_; }

  static constexpr int kScriptErrorExit = 2;
  static constexpr int kOutOfKeysExit = 3;
  static constexpr int kScreenSaveFailedExit = 4;

 private:
  // The next item, with a fault of the script reported once; nothing at the end or a fault.
  std::optional<ScriptItem> NextItem();
  bool SavePicture(const ScriptItem& item);

  ScriptReader& reader_;
  std::string scriptName_;
  Console& console_;
  ScreenSaver saver_;
  KeyWaitHook keyWaitHook_;
  std::size_t keysHandedOut_ = 0;
  int64_t lastLine_ = 0;  // the line of the last item read; 0 before the first
  bool saveFailed_ = false;
  bool scriptFailed_ = false;
  bool ended_ = false;
};

// The script item a reader turns back into `key`, in the runner's names: a named key (`Esc`,
// `Right`), `key:X` for a character that has a printable form (`key:a`, `key:ø`), `code:N` for
// any other character, `ext:N` for an extended key without a name. A key with a character is
// written as that character alone (the front ends give such keys no scan code). Nothing for a
// key with neither.
std::optional<std::string> ScriptItemOf(KeyPress key);

// The runner's message for a script that cannot be read: "cannot read the script: REASON".
std::string CannotReadScript(const std::string& scriptName, const std::string& reason);

}  // namespace kaldir
