// Undo and redo through the runner's key scripts (code:26 is Ctrl+Z, code:25 Ctrl+Y), and the
// proof that they change nothing for a session that does not use them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

// A font file of bytes in a pattern, so that the views show ink.
std::string PatternFont() {
  std::string font(16384, '\0');
  for (std::size_t i = 0; i < font.size(); ++i) {
    font[i] = static_cast<char>((i * 11 + i / 64 + 5) & 0xFF);
  }
  return font;
}

TEST_F(RunnerTest, UndoAndRedoCodesTakeBackAndMakeAgainAChange) {
  const RunResult run = RunRunnerProcess(
      Args("dump:@/before.bin key:e Space Right Space Enter dump:@/after.bin "
           "code:26 dump:@/undone.bin code:25 dump:@/redone.bin "
           "code:26 key:s text:undone Enter "
           "code:25 key:s Backspace Backspace Backspace Backspace Backspace Backspace Backspace "
           "Backspace Backspace Backspace text:redone Enter Esc"),
      Root.Path);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<uint8_t> before = ReadDump("before.bin");
  const std::vector<uint8_t> after = ReadDump("after.bin");
  EXPECT_TRUE(before != after);
  EXPECT_TRUE(ReadDump("undone.bin") == before);
  EXPECT_TRUE(ReadDump("redone.bin") == after);
  std::string redone(16384, '\0');
  redone[0] = static_cast<char>(0xC0);  // header pixels (0, 0) and (1, 0) of character 0
  EXPECT_TRUE(ReadHostFile(Root.Path / "KALDIR" / "UNDONE.FNT") == std::string(16384, '\0'));
  EXPECT_TRUE(ReadHostFile(Root.Path / "KALDIR" / "REDONE.FNT") == redone);
}

// FNV-1a, 64 bits: a short name for a whole screen or file.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char ch : bytes) {
    hash ^= static_cast<uint8_t>(ch);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
  return text;
}

// Sessions that never press Ctrl+Z or Ctrl+Y show the screens and write the files that the
// program showed and wrote before it had undo: the expected values are the hashes of the dumps
// and files that the runner made of these scripts before undo was added (run the test to see
// the values a changed program makes). Each script runs a second time with Ctrl+Z and Ctrl+Y
// pressed where they take nothing back in the end (nothing to undo, an undo and its redo, keys
// the file prompt ignores), and must give the same screens and files.
TEST_F(RunnerTest, ScriptsWithoutUndoShowWhatTheProgramAlwaysShowed) {
  struct Case {
    const char* Name;
    std::string Script;              // dumps as @/1.bin, @/2.bin, ... in order
    std::string WithUndo;            // the same with undo and redo pressed to no effect
    const char* SavedFile;           // a file the script saves in C:\KALDIR, or null
    std::vector<uint64_t> Expected;  // the dumps' hashes, then the saved file's
  };
  const std::string erase11 =
      " Backspace Backspace Backspace Backspace Backspace Backspace"
      " Backspace Backspace Backspace Backspace Backspace ";
  const Case cases[] = {
      {"the start-up screen",
       "dump:@/1.bin Esc",
       "code:26 code:25 dump:@/1.bin Esc",
       nullptr,
       {0x93DA4D81C4F986FBULL}},
      {"moves and browse mode",
       "key:l Enter Right Right Down key:b Left Left key:B Up dump:@/1.bin key:b Down "
       "dump:@/2.bin Esc",
       "key:l Enter code:26 code:25 Right Right Down key:b Left Left key:B code:26 code:25 Up "
       "dump:@/1.bin key:b Down code:25 dump:@/2.bin Esc",
       nullptr,
       {0xA30CBFDAA9084FEFULL, 0x21347F3D824C7760ULL}},
      {"the glyph editor, accepted",
       "key:l Enter Right key:e Space Right Space Tab Down Space key:i dump:@/1.bin key:w Enter "
       "dump:@/2.bin key:c Right Right key:r dump:@/3.bin Esc",
       "key:l Enter Right key:e Space code:26 code:25 Right Space Tab Down Space key:i code:26 "
       "code:25 dump:@/1.bin key:w Enter code:26 code:25 dump:@/2.bin key:c Right Right key:r "
       "code:26 code:25 dump:@/3.bin Esc",
       nullptr,
       {0x49A4FF8396CD318FULL, 0x8A44CEAF72F0BF63ULL, 0x38031CF76BC98B59ULL}},
      {"the glyph editor, thrown away",
       "key:l Enter key:e key:i Tab key:w key:r dump:@/1.bin Esc dump:@/2.bin Esc",
       "key:l Enter key:e code:25 key:i Tab key:w code:26 code:25 key:r dump:@/1.bin Esc "
       "dump:@/2.bin Esc",
       nullptr,
       {0x8C37DCF90C725EB1ULL, 0xA30CBFDAA9084FEFULL}},
      {"the full-font view",
       "key:l Enter key:v dump:@/1.bin Space dump:@/2.bin Esc",
       "key:l Enter code:26 code:25 key:v dump:@/1.bin Space dump:@/2.bin Esc",
       nullptr,
       {0xB0CFC9984DFFC4AEULL, 0x57390BACBAC1C121ULL}},
      {"save, a failed load, a load",
       "key:e Space Enter key:s text:mine Enter dump:@/1.bin key:l" + erase11 +
           "text:nofile Enter dump:@/2.bin key:l Backspace Backspace Backspace Backspace "
           "Backspace Backspace Backspace Backspace Backspace Backspace text:mine Enter "
           "dump:@/3.bin key:l Esc dump:@/4.bin Esc",
       "key:e Space Enter code:26 code:25 key:s code:26 text:mine code:25 Enter dump:@/1.bin "
       "key:l" +
           erase11 +
           "text:nofile Enter code:25 dump:@/2.bin key:l Backspace Backspace Backspace "
           "Backspace Backspace Backspace Backspace Backspace Backspace Backspace text:mine "
           "Enter code:26 code:25 dump:@/3.bin key:l Esc dump:@/4.bin Esc",
       "MINE.FNT",
       {0xDD2587B702006CADULL, 0xD0279F48FC9BBF88ULL, 0x6EABD0F6397FAF2BULL, 0x6EABD0F6397FAF2BULL,
        0x67767BF5AD0723A5ULL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::vector<uint64_t>> runs;
    for (const std::string* script : {&c.Script, &c.WithUndo}) {
      SCOPED_TRACE(script == &c.Script ? "without undo" : "with undo and redo to no effect");
      std::filesystem::remove_all(Root.Path / "KALDIR");
      std::filesystem::create_directory(Root.Path / "KALDIR");
      WriteHostFile(Root.Path / "KALDIR" / "ORBALON.FNT", PatternFont());
      for (int i = 1; i <= 9; ++i)
        std::filesystem::remove(Root.Path / (std::to_string(i) + ".bin"));
      const RunResult run = RunRunnerInProcess(Args(*script));
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      std::vector<uint64_t> hashes;
      for (int i = 1; std::filesystem::exists(Root.Path / (std::to_string(i) + ".bin")); ++i) {
        hashes.push_back(Fnv1a(ReadHostFile(Root.Path / (std::to_string(i) + ".bin"))));
      }
      if (c.SavedFile != nullptr) {
        hashes.push_back(Fnv1a(ReadHostFile(Root.Path / "KALDIR" / c.SavedFile)));
      }
      runs.push_back(hashes);
    }
    std::string actual;
    for (const uint64_t hash : runs[0]) actual += Hex(hash) + "ULL, ";
    EXPECT_EQ(runs[0], c.Expected) << "this program makes {" << actual << "}";
    EXPECT_EQ(runs[1], runs[0]);
  }
}

}  // namespace
}  // namespace kaldir::testing
