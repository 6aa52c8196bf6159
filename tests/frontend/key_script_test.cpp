/*
 * Checks the script language that takes the place of a keyboard, from text to items and back.
 * ParseKeyScript reads a whole script at once and gives either the full list of items or one error
 * with its line. ScriptReader pulls items singly from a ScriptStream, and ScriptKeySource sits on
 * top of it, handing keys to a program and saving pictures through a callback as it passes them.
 * The key source tests write keys, pictures and the end into one trace, so they check the order of
 * events and not just that they happened. ScriptItemOf goes the other way, and its test closes the
 * circle by parsing what it wrote.
 */
#include "frontend/key_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kaldir {
namespace {

ScriptItem Key(uint8_t character, uint8_t scanCode, int line) {
  return ScriptItem{ScriptItemKind::Key, KeyPress{character, scanCode}, "", line};
}
// Pictures and recordings leave the key at its default, as only the file name and the line matter
// for them.
ScriptItem Shot(const std::string& file, int line) {
  return ScriptItem{ScriptItemKind::Shot, KeyPress{}, file, line};
}
ScriptItem Dump(const std::string& file, int line) {
  return ScriptItem{ScriptItemKind::Dump, KeyPress{}, file, line};
}
ScriptItem Record(const std::string& file, int line) {
  return ScriptItem{ScriptItemKind::Record, KeyPress{}, file, line};
}
// With no key and no file, the line is all that tells one stop from another.
ScriptItem Stop(int line) { return ScriptItem{ScriptItemKind::Stop, KeyPress{}, "", line}; }

TEST(ParseKeyScript, ReadsEveryKindOfItem) {
  struct Case {
    const char* Name;
    std::string Source;
    std::vector<ScriptItem> Expected;
  };
  // A text: item becomes one key item for each character, all with the same line. Letters arrive
  // as UTF-8 and leave as one PC character code, so the two bytes of ø give 0x9B. Numbers are
  // decimal even with a leading zero: code:065 is 65, not octal 53. A # opens a comment only where
  // an item could begin, which is why key:# and text:x#y keep theirs. A new record: is accepted
  // while another recording still runs.
  const Case cases[] = {
      {"plain keys",
       "Esc Enter Tab Space Backspace",
       {Key(27, 0, 1), Key(13, 0, 1), Key(9, 0, 1), Key(32, 0, 1), Key(8, 0, 1)}},
      {"extended keys on three lines",
       "Up Down Left Right\nHome End PgUp PgDn Ins Del\nF1 F2 F10",
       {Key(0, 72, 1), Key(0, 80, 1), Key(0, 75, 1), Key(0, 77, 1), Key(0, 71, 2), Key(0, 79, 2),
        Key(0, 73, 2), Key(0, 81, 2), Key(0, 82, 2), Key(0, 83, 2), Key(0, 59, 3), Key(0, 60, 3),
        Key(0, 68, 3)}},
      {"single characters, national letters and symbols",
       "key:a key:E key:\xC3\xB8 key:\xC3\x98 key:\xE2\x96\xA0 key:# key::",
       {Key('a', 0, 1), Key('E', 0, 1), Key(0x9B, 0, 1), Key(0x9D, 0, 1), Key(254, 0, 1),
        Key('#', 0, 1), Key(':', 0, 1)}},
      {"numbered codes",
       "code:1 code:255 code:065 ext:59 ext:255",
       {Key(1, 0, 1), Key(255, 0, 1), Key(65, 0, 1), Key(0, 59, 1), Key(0, 255, 1)}},
      {"typed text",
       "text:Ab1.\xC3\xB8 text:x#y",
       {Key('A', 0, 1), Key('b', 0, 1), Key('1', 0, 1), Key('.', 0, 1), Key(0x9B, 0, 1),
        Key('x', 0, 1), Key('#', 0, 1), Key('y', 0, 1)}},
      {"pictures keep their file names",
       "shot:a.png\n\tdump:/tmp/dir/x.bin",
       {Shot("a.png", 1), Dump("/tmp/dir/x.bin", 2)}},
      {"recordings start and stop",
       "record:a.gif Right stop\nrecord:b.gif record:c.gif",
       {Record("a.gif", 1), Key(0, 77, 1), Stop(1), Record("b.gif", 2), Record("c.gif", 2)}},
      {"comments",
       "# a whole line\nEsc # Enter on a trailing comment\n   #Tab\nSpace",
       {Key(27, 0, 2), Key(32, 0, 4)}},
      {"comment right after an item", "Enter\n#\nTab", {Key(13, 0, 1), Key(9, 0, 3)}},
      {"carriage returns and blank lines",
       "Esc\r\n\r\n\r\nEnter\r\n",
       {Key(27, 0, 1), Key(13, 0, 4)}},
      {"empty script", "  \n # nothing\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ParsedScript result = ParseKeyScript(c.Source);
    // Must be an ASSERT, since the comparison below dereferences the result.
    ASSERT_TRUE(result) << result.Error().Message;
    EXPECT_EQ(*result, c.Expected);
  }
}

TEST(ParseKeyScript, ReportsErrorsWithTheirLine) {
  struct Case {
    const char* Name;
    std::string Source;
    int Line;
    std::string MessagePart;
  };
  // The number after code: or ext: must be decimal digits to its very end and lie in 1 to 255, so
  // 12a and 0x41 fail although they begin with digits. A stop needs a recording that is still
  // open: in the last case the first stop has closed a.gif and the second finds none.
  const Case cases[] = {
      {"unknown word after good lines", "Esc\n\n  Enter Foo", 3, "unknown item \"Foo\""},
      {"names are case-sensitive", "esc", 1, "unknown item"},
      {"no such function key", "F1\nF11", 2, "unknown item"},
      {"unknown prefix", "Tab\nkeys:a", 2, "unknown item"},
      {"a # inside an item is part of it", "Esc\nSpace#x", 2, "unknown item \"Space#x\""},
      {"code 0", "code:0", 1, "bad number"},
      {"code too large", "Esc\ncode:256", 2, "bad number"},
      {"code not a number", "code:x", 1, "bad number"},
      {"code with trailing letters", "code:12a", 1, "bad number"},
      {"code written in hex", "code:0x41", 1, "bad number"},
      {"code without digits", "code:", 1, "bad number"},
      {"negative scan code", "ext:-1", 1, "bad number"},
      {"two characters for key:", "key:ab", 1, "exactly one character"},
      {"no character for key:", "key:", 1, "exactly one character"},
      {"character outside the PC set", "Esc\nEsc\nkey:\xE2\x82\xAC", 3,
       "not in the PC character set"},
      {"broken UTF-8", "key:\xFF", 1, "not in the PC character set"},
      {"text with an unmappable character", "text:ab\xE2\x82\xAC", 1,
       "not in the PC character set"},
      {"empty text", "text:", 1, "at least one character"},
      {"shot without a file", "Esc\nshot:", 2, "needs a file name"},
      {"dump without a file", "dump:", 1, "needs a file name"},
      {"record without a file", "record:", 1, "needs a file name"},
      {"stop without a recording", "Esc\nstop", 2, "stop without a record: before it"},
      {"stop after a stop", "record:a.gif stop\nstop", 2, "stop without a record:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ParsedScript result = ParseKeyScript(c.Source);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().Line, c.Line);
    EXPECT_NE(result.Error().Message.find(c.MessagePart), std::string::npos)
        << result.Error().Message;
  }
}

// Runs a key source over a script the way a program does and records keys and pictures in the
// order they happen.
class ScriptKeySourceTest : public ::testing::Test {
 protected:
  // Builds the chain from the bottom up, as each object is made from the one before it. The script
  // is copied into a member first, so the text lives at least as long as the stream made from it.
  void Make(const std::string& script, const std::string& failingFile = "") {
    script_ = script;
    stream_ = std::make_unique<StringScriptStream>(script_);
    reader_ = std::make_unique<ScriptReader>(*stream_);
    keys_ = std::make_unique<ScriptKeySource>(*reader_, "test.keys", console_);
    // A picture that fails returns its error before the trace is touched, so the trace holds only
    // pictures that were saved.
    keys_->SetScreenSaver([this, failingFile](const ScriptItem& item) -> MessageStatus {
      if (item.File == failingFile) return MessageError{"cannot write " + item.File};
      trace_.push_back((item.Kind == ScriptItemKind::Shot ? "shot " : "dump ") + item.File);
      return Done{};
    });
  }
  // Reads keys until none is left or `count` were read.
  void ReadKeys(int count) {
    for (int i = 0; i < count; ++i) {
      const std::optional<KeyPress> key = keys_->NextKey();
      if (!key) {
        // EndOfKeys is asked only after NextKey gave nothing, and its code tells why the keys
        // ended. The tests below see 3 for a script that ran out, 4 for a picture that could not
        // be saved and 2 for a fault in the script.
        trace_.push_back("end " + std::to_string(keys_->EndOfKeys()));
        return;
      }
      trace_.push_back("key " + std::to_string(key->Character) + "/" + std::to_string(key->Scan));
    }
  }

  // The order of these members matters: they are destroyed from the last to the first, so the key
  // source goes before the reader, the reader before its stream, and the console last of all.
  MemoryConsole console_;
  std::string script_;
  std::unique_ptr<StringScriptStream> stream_;
  std::unique_ptr<ScriptReader> reader_;
  std::unique_ptr<ScriptKeySource> keys_;
  std::vector<std::string> trace_;
};

TEST_F(ScriptKeySourceTest, SavesPicturesBeforeTheNextKeyAndReportsRunningOut) {
  Make("shot:a.png Esc\ndump:b.bin dump:c.bin\nUp\nshot:d.png\n");
  // Asks for more keys than the script has. The third request finds no key but still saves d.png
  // on its way to the end, so a picture behind the last key is not lost.
  ReadKeys(5);
  EXPECT_EQ(trace_, (std::vector<std::string>{"shot a.png", "key 27/0", "dump b.bin", "dump c.bin",
                                              "key 0/72", "shot d.png", "end 3"}));
  EXPECT_NE(console_.Errors.find("test.keys: the script ran out of keys"), std::string::npos)
      << console_.Errors;
  EXPECT_NE(console_.Errors.find("after line 4"), std::string::npos) << console_.Errors;
  // Pictures and the request that found nothing are not counted, only Esc and Up.
  EXPECT_EQ(keys_->KeysHandedOut(), 2u);
}

TEST_F(ScriptKeySourceTest, FinishSavesTheRemainingPicturesAndWarnsAboutUnreadKeys) {
  Make("key:A\nkey:B shot:x.png\nkey:C\ndump:y.bin");
  ReadKeys(1);
  // The program stops after A. Finish walks the rest of the script, passing over B and C but
  // saving x.png and y.bin, and hands back the program's own exit code, 7: unread keys bring a
  // warning, not a failure.
  EXPECT_EQ(keys_->Finish(7), 7);
  EXPECT_EQ(trace_, (std::vector<std::string>{"key 65/0", "shot x.png", "dump y.bin"}));
  EXPECT_NE(console_.Errors.find("2 key(s) unread, from line 2"), std::string::npos)
      << console_.Errors;
}

// A picture is not an unread key, so one left over is saved without a warning. The program never
// asked for a second key, so there is no message about running out either.
TEST_F(ScriptKeySourceTest, FinishAfterEveryKeyWasReadStaysQuiet) {
  Make("Esc shot:after.png");
  ReadKeys(1);
  EXPECT_EQ(keys_->Finish(0), 0);
  EXPECT_EQ(trace_, (std::vector<std::string>{"key 27/0", "shot after.png"}));
  EXPECT_EQ(console_.Errors, "");
}

TEST_F(ScriptKeySourceTest, AFailedPictureEndsTheKeys) {
  Make("key:A\nshot:bad.png\nkey:B\ndump:later.bin", "bad.png");
  // The second request meets bad.png and ends the keys, so B is never handed out. Finish then does
  // not go on to later.bin, and its failure code takes the place of the program's 0.
  ReadKeys(3);
  EXPECT_EQ(keys_->Finish(0), ScriptKeySource::kScreenSaveFailedExit);
  EXPECT_EQ(trace_, (std::vector<std::string>{"key 65/0", "end 4"}));
  EXPECT_NE(console_.Errors.find("test.keys:2: cannot write bad.png"), std::string::npos)
      << console_.Errors;
  // The keys ended because of the picture, so the message about running out would mislead.
  EXPECT_EQ(console_.Errors.find("ran out"), std::string::npos) << console_.Errors;
}

// A fault in a script that is read as the program goes is reported when it is reached: the keys
// before it are handed out, the pictures before it saved, and the run ends as a script error.
TEST_F(ScriptKeySourceTest, AFaultIsReportedWhereItIsReached) {
  struct Case {
    const char* Name;
    std::string Script;
    int KeysToRead;
    bool EndedByProgram;  // the program ends before asking for the key after the fault
    std::vector<std::string> Trace;
    std::string Error;
  };
  // In the first case NextKey meets the fault and EndOfKeys gives 2. In the second only Esc is
  // read, so Finish is the one to save d.bin and then reach code:0.
  const Case cases[] = {
      {"while the program waits",
       "key:A shot:a.png\nkey:B\n  Bogus key:C",
       5,
       false,
       {"key 65/0", "shot a.png", "key 66/0", "end 2"},
       "kaldir-script: test.keys:3: unknown item \"Bogus\"\n"},
      {"after the program ended",
       "Esc\ndump:d.bin\ncode:0",
       1,
       true,
       {"key 27/0", "dump d.bin"},
       "kaldir-script: test.keys:3: bad number \"0\" in code: (1 to 255)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases share one fixture, so what the case before left in the trace and the console has
    // to go.
    trace_.clear();
    console_.Errors.clear();
    Make(c.Script);
    ReadKeys(c.KeysToRead);
    EXPECT_EQ(keys_->Finish(0), ScriptKeySource::kScriptErrorExit);
    EXPECT_EQ(trace_, c.Trace);
    // The whole text is compared, which also proves that the fault is reported once, even where
    // both EndOfKeys and Finish ran after it.
    EXPECT_EQ(console_.Errors, c.Error);
  }
}

// A stream that hands out a few bytes at a time and then fails.
class FailingStream final : public ScriptStream {
 public:
  explicit FailingStream(std::string first) : first_(std::move(first)) {}
  HostResult<std::size_t> Read(std::span<char> buffer) override {
    if (next_ < first_.size()) {
      // At most three bytes a call cut the items in awkward places: "Esc text:ab" arrives as
      // "Esc", " te", "xt:" and so on. The subtraction cannot wrap, as next_ is below the size
      // here.
      const std::size_t count = std::min<std::size_t>({buffer.size(), 3, first_.size() - next_});
      std::copy_n(first_.data() + next_, count, buffer.data());
      next_ += count;
      return count;
    }
    return HostError{EIO, "read"};
  }

 private:
  std::string first_;
  std::size_t next_ = 0;
};

TEST(ScriptReader, AReadErrorEndsTheScriptAsAFailureOfTheStream) {
  // The 18 bytes come in six reads and the seventh fails. The space after Right closes that item
  // before the error, so it still counts as whole.
  FailingStream stream("Esc text:ab\nRight ");
  ScriptReader reader(stream);
  std::vector<ScriptItem> items;
  while (std::optional<ScriptItem> item = reader.Next()) items.push_back(*item);
  EXPECT_EQ(items, (std::vector<ScriptItem>{Key(27, 0, 1), Key('a', 0, 1), Key('b', 0, 1),
                                            Key(0, 77, 2)}));
  EXPECT_TRUE(reader.Failed());
  EXPECT_TRUE(reader.ReadFailed());
  EXPECT_EQ(reader.Error(), "Input/output error");
  // The failure is final: asking again gives no item.
  EXPECT_FALSE(reader.Next());
}

// Items cut by the reader's block boundaries, very long texts and lines, and items beyond the
// length limit.
TEST(ScriptReader, ReadsAcrossBlocksAndBoundsWhatItKeeps) {
  // 70,000 keys of one text, with a two-byte character standing across every 4,096-byte cut.
  std::string longText = "text:";
  std::string expectedText;
  // Three characters take four bytes here, so the text runs to over 46,000 bytes. That is far
  // beyond kMaxItemBytes, yet it must parse: the limit does not apply to typed text, whose keys
  // can be handed out as they are read.
  for (int i = 0; i < 35000; ++i) {
    longText += i % 3 == 0 ? "\xC3\xB8" : "x";  // ø is 0x9B
    expectedText += i % 3 == 0 ? '\x9B' : 'x';
  }
  const std::string farComment = "# " + std::string(200000, 'c') + "\nEsc";
  // With its prefix this item has 5 + 8192 = 8197 bytes, just too many, while the dump: item below
  // has 5 + 8187 = 8192 and is the longest one allowed.
  const std::string overLong = "Esc\nshot:" + std::string(ScriptReader::kMaxItemBytes, 'a');
  const std::string atLimit = "dump:" + std::string(ScriptReader::kMaxItemBytes - 5, 'b');

  const ParsedScript text = ParseKeyScript(longText + "\nEnter");
  ASSERT_TRUE(text) << text.Error().Message;
  ASSERT_EQ(text->size(), expectedText.size() + 1);
  for (std::size_t i = 0; i < expectedText.size(); ++i) {
    // An ASSERT, so that one slip does not print thousands of failures.
    ASSERT_EQ((*text)[i], Key(static_cast<uint8_t>(expectedText[i]), 0, 1)) << i;
  }
  EXPECT_EQ(text->back(), Key(13, 0, 2));

  const ParsedScript comment = ParseKeyScript(farComment);
  ASSERT_TRUE(comment) << comment.Error().Message;
  // A comment may be longer than the item limit too, and the line count stays right after it.
  EXPECT_EQ(*comment, (std::vector<ScriptItem>{Key(27, 0, 2)}));

  const ParsedScript limit = ParseKeyScript(atLimit);
  ASSERT_TRUE(limit) << limit.Error().Message;
  EXPECT_EQ(limit->at(0).File.size(), ScriptReader::kMaxItemBytes - 5);

  const ParsedScript tooLong = ParseKeyScript(overLong);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.Error().Line, 2);
  EXPECT_NE(tooLong.Error().Message.find("longer than 8192 bytes"), std::string::npos)
      << tooLong.Error().Message;
}

}  // namespace
}  // namespace kaldir

namespace kaldir {
namespace {

TEST(ScriptItemOf, GivesTheRunnersNamesAndEveryKeyReadsBackAsItself) {
  struct Case {
    KeyPress Key;
    std::string Item;
  };
  // A key with a name gets its name, a character that can be shown gets key:, and what remains is
  // written as a number with code: or ext:.
  const Case cases[] = {
      {{27, 0}, "Esc"},    {{13, 0}, "Enter"},           {{8, 0}, "Backspace"},
      {{32, 0}, "Space"},  {{0, scan::kRight}, "Right"}, {{0, scan::kF10}, "F10"},
      {{'a', 0}, "key:a"}, {{'#', 0}, "key:#"},          {{0x9B, 0}, "key:\xC3\xB8"},
      {{1, 0}, "code:1"},  {{0, 84}, "ext:84"},          {{0, 133}, "ext:133"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    EXPECT_EQ(ScriptItemOf(c.Key), c.Item);
  }
  // Numbers in a script start at 1, so a press with neither character nor scan code has no item.
  EXPECT_EQ(ScriptItemOf(KeyPress{0, 0}), std::nullopt);
  // Every character and every extended key, all in one script, read back in order.
  std::string script;
  std::vector<KeyPress> keys;
  // Gives 510 keys. The counter is an int because a uint8_t would wrap from 255 to 0 and the loop
  // would never end.
  for (int code = 1; code <= 255; ++code) {
    keys.push_back({static_cast<uint8_t>(code), 0});
    keys.push_back({0, static_cast<uint8_t>(code)});
  }
  // A key without an item becomes "?", which is no item of the language, so the parse below fails
  // and names its line.
  for (const KeyPress& key : keys) script += ScriptItemOf(key).value_or("?") + "\n";
  const ParsedScript parsed = ParseKeyScript(script);
  ASSERT_TRUE(parsed) << parsed.Error().Line << ": " << parsed.Error().Message;
  ASSERT_EQ(parsed->size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*parsed)[i].Key, keys[i]);
    EXPECT_EQ((*parsed)[i].Line, static_cast<int64_t>(i + 1));  // one item a line
  }
}

}  // namespace
}  // namespace kaldir
