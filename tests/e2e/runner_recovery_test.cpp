// The runner's --recovery DIR: the copy of unsaved changes the window program keeps, kept in DIR,
// and the proof that keeping it changes no screen and no file of the session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font/font_image.hpp"
#include "frontend/recovery_store.hpp"
#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

// Every file below a folder with its bytes, in name order.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::filesystem::path& folder) {
  // Names are relative to the folder. Sorting is needed because the iterator gives entries in no
  // set order, and folders are skipped, so an empty one leaves no trace in the list.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(entry.path().lexically_relative(folder).string(),
                       ReadHostFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Keeps the copies in a second temporary folder, outside drive C:, so that they never appear in
// the listing of the drive's files.
class RunnerRecoveryTest : public RunnerTest {
 protected:
  // The name comes from the program's folder: slot 1 is the key with .fnt, slot 2 the key with
  // -2.fnt.
  std::filesystem::path Copy(int slot = 1) const {
    const std::string key = RecoveryKey(Root.Path / "KALDIR");
    return Recovery.Path / (slot == 1 ? key + ".fnt" : key + "-" + std::to_string(slot) + ".fnt");
  }
  HostFolder Recovery;
};

TEST_F(RunnerRecoveryTest, KeepingACopyChangesNoScreenAndNoFileOfTheSession) {
  // What one Space in the glyph editor leaves: an image of zeros but for the top bit of one byte
  // of glyph 0.
  std::string edited(kFontImageSize, '\0');
  edited[HeaderGlyphOffset(0)] = '\x80';
  struct Case {
    const char* What;
    const char* Script;
    int ExitCode;
    std::optional<std::string> Copy;  // what DIR keeps; nothing: no copy
  };
  const Case cases[] = {
      {"nothing changed", "Right Right key:c key:v Space dump:@/screen.bin Esc", 0, std::nullopt},
      {"an edit left unsaved", "key:e Space Enter dump:@/screen.bin Esc", 0, edited},
      {"an edit saved", "key:e Space Enter key:s text:new Enter dump:@/screen.bin Esc", 0,
       std::nullopt},
      {"an edit undone", "key:e Space Enter code:26 dump:@/screen.bin Esc", 0, std::nullopt},
      {"the keys end in the glyph editor", "key:e Space dump:@/screen.bin", 3, edited},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The run without --recovery sets the standard. Its files, screen.bin among them, are listed
    // before the folder is put back to its starting state for the second run.
    const RunResult plain = RunRunnerInProcess(Args(c.Script));
    const auto plainFiles = FilesBelow(Root.Path);
    std::filesystem::remove_all(Root.Path / "KALDIR");
    std::filesystem::remove(Root.Path / "screen.bin");
    std::filesystem::create_directory(Root.Path / "KALDIR");

    const RunResult kept =
        RunRunnerInProcess(Args(c.Script, {"--recovery", Recovery.Path.string()}));
    EXPECT_EQ(kept.ExitCode, c.ExitCode) << kept.Err;
    EXPECT_EQ(plain.ExitCode, kept.ExitCode);
    EXPECT_EQ(plain.Out, kept.Out);
    // Compared inside EXPECT_TRUE, so that a failure prints the short message and not the bytes of
    // whole files.
    EXPECT_TRUE(FilesBelow(Root.Path) == plainFiles) << "the screen or the drive differs";
    const std::string keptLine =
        "kaldir-script: the changes not saved are kept in " + Copy().string() + "\n";
    // Keeping a copy may add just this one line, after whatever the plain run reported. With no
    // copy the two error streams must be equal.
    EXPECT_EQ(kept.Err, plain.Err + (c.Copy ? keptLine : ""));
    if (c.Copy) {
      EXPECT_TRUE(ReadHostFile(Copy()) == *c.Copy);
      EXPECT_EQ(FolderEntries(Recovery.Path), std::vector<std::string>{Copy().filename()});
    } else {
      EXPECT_EQ(FolderEntries(Recovery.Path), std::vector<std::string>{});
    }
    // A copy left behind would be found by the next case as one from an earlier session, which
    // adds a message and moves the new copy to slot 2. Removing a file that does not exist is no
    // error, so the cases without a copy pass through here too.
    std::filesystem::remove_all(Root.Path / "KALDIR");
    std::filesystem::remove(Root.Path / "screen.bin");
    std::filesystem::remove(Copy());
    std::filesystem::create_directory(Root.Path / "KALDIR");
  }
}

TEST_F(RunnerRecoveryTest, ACopyFoundAtStartIsKeptAndSaidAsNothingCanAsk) {
  // A fill that no single edit of an empty font gives, so overwriting the earlier copy would show.
  const std::string earlier(kFontImageSize, '\x55');
  WriteHostFile(Copy(), earlier);
  const RunResult run =
      RunRunnerInProcess(Args("key:e Space Enter Esc", {"--recovery", Recovery.Path.string()}));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "kaldir-script: the changes not saved when KALDIR last ran in " +
                         (Root.Path / "KALDIR").string() + " are kept in " + Copy().string() +
                         "; no message box can ask whether to restore them\n" +
                         "kaldir-script: the changes not saved are kept in " + Copy(2).string() +
                         "\n");
  EXPECT_TRUE(ReadHostFile(Copy()) == earlier);
  // Slot 2 sorts first because '-' comes before '.' in ASCII.
  EXPECT_EQ(FolderEntries(Recovery.Path),
            (std::vector<std::string>{Copy(2).filename(), Copy().filename()}));  // sorted

  // Only the first line of the errors is compared, the one that names the reason.
  const RunResult bad = RunRunnerInProcess(Args("Esc", {"--recovery", "/no/such/folder"}));
  EXPECT_EQ(bad.ExitCode, kRunnerUsageExit);
  EXPECT_EQ(bad.Err.substr(0, bad.Err.find('\n')),
            "kaldir-script: --recovery /no/such/folder: no such folder");
}

}  // namespace
}  // namespace kaldir::testing
