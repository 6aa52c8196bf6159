/*
 * Reads a key script as a stream of items and feeds its keys to a program, and names keys in the
 * same notation for recording. ScriptReader pulls blocks from a stream through Peek, splits them
 * into words, and returns one item a call, so a long script never has to be in memory whole.
 * ScriptKeySource draws on it: NextKey carries out the picture and recording items it meets until
 * it finds a key, and Finish works through what the program left. Both stop for good at the first
 * failure, and an empty result means either the end or a failure, which the caller must tell
 * apart.
 */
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

// Serves both directions: Word looks up names and ScriptItemOf looks up keys, so a recorded name
// replays as the same key. Each entry has either a character or a scan code, the other being 0.
// Space needs its name because a blank would end a `key:` word.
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

constexpr std::size_t kBlockBytes = 64 * 1024;
// A `text:` word is translated this many bytes at a time.
constexpr std::size_t kTextBlockBytes = 4096;
constexpr std::string_view kTextPrefix = "text:";

// A fixed set, independent of the locale, so that bytes of UTF-8 characters never split a word.
bool IsScriptSpace(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// A decimal number from 1 to 255, nothing else.
std::optional<uint8_t> ParseByteNumber(std::string_view digits) {
  unsigned value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first byte that is no digit, so \"12x\" is caught by end != last,
  // while \"256\" fails the range. Zero is refused because a key of two zeros means no key.
  if (digits.empty() || error != std::errc() || end != last || value < 1 || value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

ScriptReader::ScriptReader(ScriptStream& stream) : stream_(stream), buffer_(kBlockBytes) {}

bool ScriptReader::Fill() {
  // Once the stream has ended or failed it is not read again.
  if (atEnd_) return false;
  const HostResult<std::size_t> count = stream_.Read(buffer_);
  if (!count || *count == 0) {
    atEnd_ = true;
    if (!count) {
      readFailed_ = true;
      error_ = count.Error().Message();
      errorLine_ = line_;
    }
    return false;
  }
  pos_ = 0;
  end_ = *count;
  return true;
}

int ScriptReader::Peek() {
  if (pos_ == end_ && !Fill()) return -1;
  // Going through unsigned char keeps a byte of 0xFF at 255, distinct from the -1 that means no
  // more input.
  return static_cast<unsigned char>(buffer_[pos_]);
}

std::optional<ScriptItem> ScriptReader::Next() {
  // A failure is final: without this check, reading would carry on in the middle of the faulty
  // word.
  if (Failed()) return std::nullopt;
  // A `text:` word yields many keys, so its remaining ones come before any new word is looked for.
  if (textNext_ < text_.size() || inText_) return NextTextKey();
  for (;;) {
    const int ch = Peek();
    if (ch < 0) return std::nullopt;
    if (ch == '\n') {
      ++line_;
      ++pos_;
    } else if (IsScriptSpace(ch)) {
      ++pos_;
    } else if (ch == '#') {
      int next = ch;
      // Stops on the line end without consuming it, so that the branch above counts the line.
      while (next >= 0 && next != '\n') {
        ++pos_;
        next = Peek();
      }
    } else {
      return Word();
    }
  }
}

std::optional<ScriptItem> ScriptReader::Word() {
  // Kept for the whole word, so every key of a `text:` word, and any fault in it, reports the line
  // where the word stands.
  itemLine_ = line_;
  word_.clear();
  for (int ch = Peek(); ch >= 0 && !IsScriptSpace(ch); ch = Peek()) {
    if (word_.size() == kMaxItemBytes) {
      return Fail("an item longer than " + std::to_string(kMaxItemBytes) + " bytes");
    }
    word_.push_back(static_cast<char>(ch));
    ++pos_;
    // Tested after each byte, so `text:` is recognised as soon as its colon is read. The rest goes
    // through ReadTextBlock and is not bound by kMaxItemBytes.
    if (word_ == kTextPrefix) {
      inText_ = true;
      text_.clear();
      textNext_ = 0;
      textCarry_.clear();
      if (!ReadTextBlock()) return std::nullopt;
      if (text_.empty()) return Fail("text: needs at least one character");
      return NextTextKey();
    }
  }
  // A read error ends the loop just as the script's end does; the word may then be cut short and
  // must not be interpreted.
  if (Failed()) return std::nullopt;

  const std::string_view word = word_;
  for (const NamedKey& named : kNamedKeys) {
    if (word == named.Name) return KeyItem(named.Key);
  }
  if (word == "stop") {
    // recording_ follows the items as they are read, so a stop that comes too early is a script
    // fault found here. Two `record:` items in a row are ended by a single stop.
    if (!recording_) return Fail("stop without a record: before it");
    recording_ = false;
    ScriptItem item;
    item.Kind = ScriptItemKind::Stop;
    item.Line = itemLine_;
    return item;
  }
  // Splitting at the first colon lets `key::` mean the colon key.
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return Fail("unknown item \"" + word_ + "\"");
  const std::string_view kind = word.substr(0, colon);
  const std::string_view argument = word.substr(colon + 1);
  if (kind == "key") {
    const std::optional<std::string> pc = Utf8ToPc(argument);
    if (!pc) {
      return Fail("character \"" + std::string(argument) + "\" is not in the PC character set");
    }
    // Counted after translation, as one character may take several bytes of UTF-8. An empty
    // argument is refused here too.
    if (pc->size() != 1) return Fail("key: takes exactly one character");
    return KeyItem(KeyPress{static_cast<uint8_t>((*pc)[0]), 0});
  }
  if (kind == "code" || kind == "ext") {
    const std::optional<uint8_t> number = ParseByteNumber(argument);
    if (!number) {
      return Fail("bad number \"" + std::string(argument) + "\" in " + std::string(kind) +
                  ": (1 to 255)");
    }
    // `code:65` gives character 65 with scan code 0; `ext:65` gives scan code 65 with character 0.
    return KeyItem(kind == "code" ? KeyPress{*number, 0} : KeyPress{0, *number});
  }
  if (kind == "shot" || kind == "dump" || kind == "record") {
    if (argument.empty()) return Fail(std::string(kind) + ": needs a file name");
    ScriptItem item;
    item.Kind = kind == "shot"   ? ScriptItemKind::Shot
                : kind == "dump" ? ScriptItemKind::Dump
                                 : ScriptItemKind::Record;
    recording_ = recording_ || item.Kind == ScriptItemKind::Record;
    item.File = std::string(argument);
    item.Line = itemLine_;
    return item;
  }
  return Fail("unknown item \"" + word_ + "\"");
}

std::optional<ScriptItem> ScriptReader::NextTextKey() {
  // A used-up block is replaced only while the word goes on; the `text:` word ends when both the
  // block and inText_ are spent.
  while (textNext_ == text_.size()) {
    if (!inText_) return Next();
    if (!ReadTextBlock()) return std::nullopt;
  }
  return KeyItem(KeyPress{static_cast<uint8_t>(text_[textNext_++]), 0});
}

// Translates the next block of the word, holding back a character that the block's end cuts.
bool ScriptReader::ReadTextBlock() {
  // Bytes held back from the block before come first, so a character split between two blocks is
  // whole again in the second.
  std::string bytes = std::move(textCarry_);
  textCarry_.clear();
  int ch = Peek();
  while (bytes.size() < kTextBlockBytes && ch >= 0 && !IsScriptSpace(ch)) {
    bytes.push_back(static_cast<char>(ch));
    ++pos_;
    ch = Peek();
  }
  if (Failed()) return false;
  // Still true only when the loop stopped because the block is full, so the block then has
  // kTextBlockBytes bytes and cannot be emptied by the cut below.
  inText_ = ch >= 0 && !IsScriptSpace(ch);
  if (inText_) {
    // The last lead byte within the final four may start a character that goes on.
    for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      // Continuation bytes have the form 10xxxxxx; the first other byte from the end starts the
      // last character. If a block ends in 0xC3, that byte alone moves to the next block and 4095
      // bytes are translated now. A character that was already complete is moved as well, which
      // only delays it.
      if ((byte & 0xC0) != 0x80) {
        textCarry_ = bytes.substr(bytes.size() - back);
        // Cut with erase: GCC 12 warns falsely (-Wrestrict) on a shrinking resize at -O3.
        bytes.erase(bytes.size() - back);
        break;
      }
    }
  }
  std::optional<std::string> pc = Utf8ToPc(bytes);
  if (!pc) {
    Fail("text \"" + bytes + "\" is not in the PC character set");
    return false;
  }
  text_ = std::move(*pc);
  textNext_ = 0;
  return true;
}

std::optional<ScriptItem> ScriptReader::KeyItem(KeyPress key) const {
  ScriptItem item;
  item.Kind = ScriptItemKind::Key;
  item.Key = key;
  item.Line = itemLine_;
  return item;
}

// Always returns an empty item, so that a caller can record the fault and leave in one statement.
// The rest of a `text:` word is dropped.
std::optional<ScriptItem> ScriptReader::Fail(std::string message) {
  error_ = std::move(message);
  errorLine_ = itemLine_;
  inText_ = false;
  text_.clear();
  textNext_ = 0;
  return std::nullopt;
}

// All or nothing: a fault anywhere gives the error alone, without the items read before it.
ParsedScript ParseKeyScript(std::string_view source) {
  StringScriptStream stream(source);
  ScriptReader reader(stream);
  std::vector<ScriptItem> items;
  while (std::optional<ScriptItem> item = reader.Next()) items.push_back(std::move(*item));
  if (reader.Failed()) return ScriptError{reader.ErrorLine(), reader.Error()};
  return items;
}

ScriptKeySource::ScriptKeySource(ScriptReader& reader, std::string scriptName, Console& console)
    : reader_(reader), scriptName_(std::move(scriptName)), console_(console) {}

std::optional<ScriptItem> ScriptKeySource::NextItem() {
  // Keeps the message below from being written again when the source is asked after its end.
  if (ended_) return std::nullopt;
  std::optional<ScriptItem> item = reader_.Next();
  if (item) {
    lastLine_ = item->Line;
    return item;
  }
  ended_ = true;
  if (reader_.Failed()) {
    scriptFailed_ = true;
    console_.WriteError(
        "kaldir-script: " +
        (reader_.ReadFailed()
             ? CannotReadScript(scriptName_, reader_.Error())
             : scriptName_ + ":" + std::to_string(reader_.ErrorLine()) + ": " + reader_.Error()) +
        "\n");
  }
  return std::nullopt;
}

// The hook runs once a call, before any item is read. Picture items are handled only when the
// program asks for its next key, so a `shot:` placed after a key is taken once the program comes
// back for more input.
std::optional<KeyPress> ScriptKeySource::NextKey() {
  if (keyWaitHook_ && !saveFailed_ && !ended_) {
    if (const MessageStatus waited = keyWaitHook_(); !waited) {
      console_.WriteError("kaldir-script: " + scriptName_ + ":" + std::to_string(lastLine_) + ": " +
                          waited.Error().Message + "\n");
      saveFailed_ = true;
    }
  }
  while (!saveFailed_) {
    const std::optional<ScriptItem> item = NextItem();
    if (!item) return std::nullopt;
    if (item->Kind == ScriptItemKind::Key) {
      ++keysHandedOut_;
      return item->Key;
    }
    // The result needs no check: a failed save sets saveFailed_, which ends the loop.
    SavePicture(*item);
  }
  return std::nullopt;
}

int ScriptKeySource::EndOfKeys() {
  // These two failures have already been reported, so only their exit codes are returned. Running
  // out of keys is reported here; lastLine_ is 0 when no item was read.
  if (saveFailed_) return kScreenSaveFailedExit;
  if (scriptFailed_) return kScriptErrorExit;
  std::string message = "kaldir-script: " + scriptName_ +
                        ": the script ran out of keys while the program waits for a key";
  if (lastLine_ > 0) message += " (after line " + std::to_string(lastLine_) + ")";
  console_.WriteError(message + "\n");
  return kOutOfKeysExit;
}

int ScriptKeySource::Finish(int programExit) {
  std::size_t unreadKeys = 0;
  int64_t firstUnreadLine = 0;
  while (!saveFailed_) {
    const std::optional<ScriptItem> item = NextItem();
    if (!item) break;
    if (item->Kind == ScriptItemKind::Key) {
      if (unreadKeys++ == 0) firstUnreadLine = item->Line;
    } else {
      SavePicture(*item);
    }
  }
  if (saveFailed_) return kScreenSaveFailedExit;
  if (scriptFailed_) return kScriptErrorExit;
  if (unreadKeys > 0) {
    console_.WriteError("kaldir-script: " + scriptName_ + ": the program ended with " +
                        std::to_string(unreadKeys) + " key(s) unread, from line " +
                        std::to_string(firstUnreadLine) + "\n");
  }
  return programExit;
}

bool ScriptKeySource::SavePicture(const ScriptItem& item) {
  const MessageStatus saved = saver_ ? saver_(item) : MessageError{"no screen to save"};
  if (saved) return true;
  console_.WriteError("kaldir-script: " + scriptName_ + ":" + std::to_string(item.Line) + ": " +
                      saved.Error().Message + "\n");
  saveFailed_ = true;
  return false;
}

std::optional<std::string> ScriptItemOf(KeyPress key) {
  if (key.Character == 0 && key.Scan == 0) return std::nullopt;
  for (const NamedKey& named : kNamedKeys) {
    // A non-zero character decides alone, whatever the scan code. Scan codes are compared only
    // with entries that have no character, as the others all carry scan code 0.
    if (key.Character != 0 ? named.Key.Character == key.Character
                           : named.Key.Character == 0 && named.Key.Scan == key.Scan) {
      return std::string(named.Name);
    }
  }
  if (key.Character == 0) return "ext:" + std::to_string(key.Scan);
  // A character whose UTF-8 form reads back as itself and holds no script space; control codes
  // and the rest by number.
  if (key.Character > key::kSpace) {
    const std::string pc(1, static_cast<char>(key.Character));
    const std::string utf8 = PcToUtf8(pc);
    bool plain = Utf8ToPc(utf8) == pc;
    for (const char ch : utf8) plain = plain && !IsScriptSpace(static_cast<unsigned char>(ch));
    if (plain) return "key:" + utf8;
  }
  return "code:" + std::to_string(key.Character);
}

std::string CannotReadScript(const std::string& scriptName, const std::string& reason) {
  return "cannot read the script: " + scriptName + ": " + reason;
}

}  // namespace kaldir
