/*
 * Runs RecoverCopy against an in-memory file system and checks what a caller can observe: the exit
 * code, the output file, the console message and the copies left behind. Copies are planted under
 * names built from the folder's RecoveryKey, since that is where the command looks for them. The
 * first test runs a table of cases, each on a fresh host. The second keeps one host through
 * several steps, in which a live RecoveryStore plays the part of a program still running.
 */
#include "main/recover_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "font/font_image.hpp"
#include "frontend/recovery_store.hpp"
#include "host/memory_file_system.hpp"
#include "main/window_command_line.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

const fs::path kState = "/home/me/.local/state/kaldir";
const fs::path kFonts = "/home/me/fonts";

fs::path Slot(const std::string& suffix) {
  // The suffix goes between key and extension: "" gives the key plus ".fnt", "-2" gives the key
  // plus "-2.fnt".
  return kState / (RecoveryKey(kFonts) + suffix + ".fnt");
}
// One repeated byte per font, so the output's content tells which copy it came from.
std::string FontOf(char fill) { return std::string(kFontImageSize, fill); }

TEST(RecoverCommandTest, WritesTheCopyToANewFileAndLeavesItWhereItIs) {
  struct Case {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Copies;  // slot suffix, bytes
    fs::path Folder;
    // A bad folder argument gives kWindowUsageExit; a good folder without a usable copy gives
    // kRecoverFailedExit.
    int ExitCode;
    std::optional<std::string> Written;
    std::string Message;
  };
  // Names the absolute folder, which the relative "fonts" case must print as well.
  const std::string written =
      "kaldir: the changes not saved in /home/me/fonts are written to /out.fnt";
  const Case cases[] = {
      {"one copy",
       {{"", FontOf('a')}},
       kFonts,
       0,
       FontOf('a'),
       written + " (the copy " + Slot("").string() + " stays)\n"},
      {"a relative folder, from the current directory",
       {{"", FontOf('a')}},
       "fonts",
       0,
       FontOf('a'),
       written + " (the copy " + Slot("").string() + " stays)\n"},
      {"the copy nobody owns comes first",
       {{"", FontOf('a')}, {"-2", FontOf('b')}, {"-3", FontOf('c')}},
       kFonts,
       0,
       FontOf('a'),
       written + " (the copy " + Slot("").string() +
           " stays); 2 more kept, which kaldir /home/me/fonts offers at its start\n"},
      {"no copy",
       {},
       kFonts,
       kRecoverFailedExit,
       std::nullopt,
       "kaldir: no copy of changes not saved in /home/me/fonts is kept in " + kState.string() +
           "\n"},
      {"a copy that is not a font",
       {{"", "short"}},
       kFonts,
       kRecoverFailedExit,
       std::nullopt,
       "kaldir: " + Slot("").string() + ": not a font file of 16384 bytes\n"},
      {"no such folder",
       {},
       "/home/me/none",
       kWindowUsageExit,
       std::nullopt,
       "kaldir: /home/me/none: no such folder\n"},
      {"not a folder",
       {},
       "/home/me/fonts/ORBALON.FNT",
       kWindowUsageExit,
       std::nullopt,
       "kaldir: /home/me/fonts/ORBALON.FNT: not a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryFileSystem host;
    host.AddFile("/home/me/fonts/ORBALON.FNT", FontOf('o'));
    // Makes "fonts" resolve to kFonts, and so to the same key that Slot uses.
    ASSERT_TRUE(host.ChangeDir("/home/me"));
    for (const auto& [suffix, bytes] : c.Copies) host.AddFile(Slot(suffix), bytes);
    MemoryConsole console;
    EXPECT_EQ(RecoverCopy(host, c.Folder, "/out.fnt", kState, console), c.ExitCode);
    // With Written empty this demands that no output file exists, so a failed run may not leave a
    // partial one.
    EXPECT_TRUE(host.FileBytes("/out.fnt") == c.Written);
    EXPECT_EQ(console.Errors, c.Message);
    for (const auto& [suffix, bytes] : c.Copies) {
      EXPECT_TRUE(host.FileBytes(Slot(suffix)) == bytes) << "the copy stays as it was";
    }
  }
}

// Each step writes to a new name and a new console, because an existing target is refused and
// messages would otherwise pile up.
TEST(RecoverCommandTest, NeverReplacesAFileAndTellsARunningProgramsCopy) {
  MemoryFileSystem host;
  host.AddFolder(kFonts);
  host.AddFile(Slot(""), FontOf('a'));
  host.AddFile("/out.fnt", "mine");
  MemoryConsole console;
  EXPECT_EQ(RecoverCopy(host, kFonts, "/out.fnt", kState, console), kRecoverFailedExit);
  EXPECT_EQ(host.FileBytes("/out.fnt"), "mine");
  EXPECT_EQ(console.Errors, "kaldir: /out.fnt: already exists; it is not replaced\n");

  // The only copy belongs to a program still running in the folder.
  RecoveryStore running(host, kState, kFonts);
  // The unowned copy has to go first: it would be chosen ahead of the one `running` writes.
  ASSERT_TRUE(host.Unlink(Slot("")));
  ASSERT_TRUE(running.Write(std::vector<uint8_t>(kFontImageSize, 'r')));
  MemoryConsole second;
  EXPECT_EQ(RecoverCopy(host, kFonts, "/new.fnt", kState, second), 0);
  EXPECT_TRUE(host.FileBytes("/new.fnt") == FontOf('r'));
  EXPECT_NE(second.Errors.find("; a kaldir running there still keeps it up to date"),
            std::string::npos)
      << second.Errors;

  // Beside it, one nobody owns: that one is written.
  host.AddFile(Slot("-2"), FontOf('o'));
  MemoryConsole third;
  EXPECT_EQ(RecoverCopy(host, kFonts, "/third.fnt", kState, third), 0);
  // An 'r' here would mean the running program's copy was taken although an unowned one exists.
  EXPECT_TRUE(host.FileBytes("/third.fnt") == FontOf('o'));
  EXPECT_NE(third.Errors.find(" stays); 1 more kept by a kaldir running there\n"),
            std::string::npos)
      << third.Errors;

  MemoryConsole nowhere;
  // The copies are still on the host, but without a state folder there is nowhere to look for
  // them.
  EXPECT_EQ(RecoverCopy(host, kFonts, "/other.fnt", std::nullopt, nowhere), kRecoverFailedExit);
  EXPECT_EQ(nowhere.Errors,
            "kaldir: no copy can be found: neither XDG_STATE_HOME nor HOME is an absolute path\n");
}

}  // namespace
}  // namespace kaldir
