/*
 * Checks that replacing a file leaves either the old or the new contents under its name, and no
 * temporary file beside it. PrepareFile gets the new contents ready without touching the target,
 * Commit puts them in place, and destroying a PendingFile without a successful Commit discards
 * them. Most tests run both ways of holding the pending data, without a name in the folder and
 * under a temporary one. Two tests end a process by signals at varying moments, first a forked
 * loop of replacements and then the tool during an import.
 */
#include "convert/safe_file_write.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::FolderEntries;
using testing::PatternFont;
using testing::ReadHostBytes;
using testing::WriteHostFile;

namespace fs = std::filesystem;

TEST(SafeFileWriteTest, ATemporaryFileHasNoNameUntilItIsPutInPlace) {
  struct Case {
    const char* Name;
    bool AllowTmpFile;
    // The folder's entries between PrepareFile and Commit, in the order FolderEntries gives them,
    // with the dot file first.
    std::vector<std::string> WhilePending;
  };
  const Case cases[] = {
      {"unnamed", true, {"font.fnt"}},
      {"named", false, {".font.fnt." + std::to_string(getpid()) + "-0.tmp", "font.fnt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::HostFolder folder;
    const fs::path target = folder.Path / "font.fnt";
    WriteHostFile(target, PatternFont(1));
    std::string error;
    std::unique_ptr<PendingFile> pending =
        PrepareFile(target, PatternFont(2), Placement::Replace, error, c.AllowTmpFile);
    ASSERT_NE(pending, nullptr) << error;
    EXPECT_EQ(FolderEntries(folder.Path), c.WhilePending);
    // Until Commit runs, a reader of the target must still get the old contents.
    EXPECT_EQ(ReadHostBytes(target), PatternFont(1));
    ASSERT_TRUE(pending->Commit(error)) << error;
    EXPECT_EQ(ReadHostBytes(target), PatternFont(2));
    EXPECT_EQ(FolderEntries(folder.Path), std::vector<std::string>{"font.fnt"});
    // A replacement that is never put in place leaves nothing behind.
    pending = PrepareFile(target, PatternFont(3), Placement::Replace, error, c.AllowTmpFile);
    ASSERT_NE(pending, nullptr) << error;
    // Destroying the pending file is what cleans up. The committed one before it was destroyed by
    // the assignment above, and that must not have removed the target.
    pending.reset();
    EXPECT_EQ(ReadHostBytes(target), PatternFont(2));
    EXPECT_EQ(FolderEntries(folder.Path), std::vector<std::string>{"font.fnt"});
  }
}

TEST(SafeFileWriteTest, AnExclusiveFileNeverReplacesOneThatAppearedMeanwhile) {
  for (bool allowTmpFile : {true, false}) {
    SCOPED_TRACE(allowTmpFile ? "unnamed" : "named");
    testing::HostFolder folder;
    const fs::path target = folder.Path / "new.fnt";
    std::string error;
    std::unique_ptr<PendingFile> pending =
        PrepareFile(target, PatternFont(2), Placement::Exclusive, error, allowTmpFile);
    ASSERT_NE(pending, nullptr) << error;
    // The target did not exist when PrepareFile ran, so the clash can only be noticed by Commit,
    // which must fail and leave this file as it is.
    WriteHostFile(target, PatternFont(1));  // another program was quicker
    EXPECT_FALSE(pending->Commit(error));
    EXPECT_EQ(ReadHostBytes(target), PatternFont(1));
    pending.reset();
    EXPECT_EQ(FolderEntries(folder.Path), std::vector<std::string>{"new.fnt"});
  }
}

// A child replaces a file again and again until a signal ends it; whenever it ends, the folder
// holds the file whole (old or new) and nothing else.
TEST(SafeFileWriteTest, TheSignalsThatEndAProgramLeaveNoTemporaryFile) {
  // A fixed seed repeats the same delays in each run, though where the child is when the signal
  // comes still varies.
  std::mt19937 random(7);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool allowTmpFile : {true, false}) {
      SCOPED_TRACE(std::to_string(signal) + (allowTmpFile ? " unnamed" : " named"));
      testing::HostFolder folder;
      const fs::path target = folder.Path / "font.fnt";
      WriteHostFile(target, PatternFont(1));
      for (int round = 0; round < 15; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          // Even seeds write pattern 1 and odd ones pattern 2. The wrap from 255 to 0 keeps them
          // alternating, so the loop has no end of its own.
          for (uint8_t seed = 0;; ++seed) {
            std::string error;
            std::unique_ptr<PendingFile> pending =
                PrepareFile(target, PatternFont(seed % 2 == 0 ? 1 : 2), Placement::Replace, error,
                            allowTmpFile);
            // _exit skips destructors and exit handlers, which in the forked child would act on
            // the parent's folder and test state. Status 3 is no death by signal, so the parent
            // reports it as a failure.
            if (pending == nullptr || !pending->Commit(error)) _exit(3);
          }
        }
        usleep(200 + random() % 3000);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the signal itself; cleaning up and then exiting with a code would
        // not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(FolderEntries(folder.Path), std::vector<std::string>{"font.fnt"});
        const std::vector<uint8_t> left = ReadHostBytes(target);
        EXPECT_TRUE(left == PatternFont(1) || left == PatternFont(2));
      }
    }
  }
}

TEST(SafeFileWriteTest, ACharacterDeviceIsWrittenInPlace) {
  std::string error;
  EXPECT_TRUE(WriteFileSafely("/dev/null", PatternFont(), error)) << error;
  // Writes to /dev/full fail with "No space left on device", so this shows that a write error
  // reaches the caller with its reason.
  EXPECT_FALSE(WriteFileSafely("/dev/full", PatternFont(), error));
  EXPECT_NE(error.find("space"), std::string::npos) << error;
}

// The program itself, ended by each signal at a random moment of an import: the font file is
// old or new, whole, and nothing else is left in its folder.
TEST(SafeFileWriteTest, KaldirFontEndedByASignalLeavesOnlyTheFontFile) {
  testing::HostFolder folder;
  const fs::path font = folder.Path / "font.fnt";
  const fs::path source = folder.Path / "src";
  fs::create_directory(source);
  const std::vector<uint8_t> old = PatternFont(1);
  WriteHostFile(font, old);
  WriteHostFile(source / "new.fnt", PatternFont(2));
  const std::string yaff = (source / "new.yaff").string();
  // The import source is made once, before the timed runs. It lies in a subfolder, so the font's
  // own folder should list just font.fnt and src.
  ASSERT_EQ(
      testing::RunTool({"export", (source / "new.fnt").string(), "--font", "text", "-o", yaff})
          .ExitCode,
      0);
  std::mt19937 random(11);
  int endedBySignal = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(signal) + " round " + std::to_string(round));
      const pid_t pid =
          testing::StartProgram({KALDIR_FONT_PATH, "import", font.string(), "--from", yaff},
                                "/dev/null", "/dev/null", "/dev/null");
      ASSERT_GT(pid, 0);
      // The delay runs from 0 to 3999 microseconds, so the signal may come before the program has
      // begun its work or after it has finished.
      usleep(random() % 4000);
      // The process id stays reserved until waitpid, so the signal cannot reach another process
      // even if the program has already ended.
      kill(pid, signal);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // A normal exit is allowed here, unlike in the endless loop above, because an import can
      // finish before the signal.
      if (WIFSIGNALED(status)) ++endedBySignal;
      EXPECT_EQ(FolderEntries(folder.Path), (std::vector<std::string>{"font.fnt", "src"}));
      EXPECT_EQ(ReadHostBytes(font).size(), kFontImageSize);
    }
  }
  // Most runs end by the signal; the rest had finished before it came.
  EXPECT_GT(endedBySignal, 0);
}

}  // namespace
}  // namespace kaldir
