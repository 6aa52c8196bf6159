// kaldir-font on the real disk, where the in-memory host cannot show it: a file size limit
// (the program is not killed half way), another program's lock on the font file, and kills in
// a loop in the middle of an export's two outputs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/host_folder.hpp"
#include "support/process_runner.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::FolderEntries;
using testing::HostFolder;
using testing::ProgramRun;
using testing::ReadHostFile;
using testing::RunProgram;

// The tests list Folder to look for leftover .tmp names. Runs get Scratch as their own folder, so
// that nothing put there shows up in those listings.
class ToolDiskFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Folder.Path.empty());
    ASSERT_EQ(Tool({"new", Path("font.fnt")}).ExitCode, 0);
    ASSERT_EQ(Tool({"export", Path("font.fnt"), "--font", "text", "-o", Path("src.yaff")}).ExitCode,
              0);
    Old = ReadHostFile(Path("font.fnt"));
  }
  std::string Path(const std::string& name) { return (Folder.Path / name).string(); }
  // Runs kaldir-font, through a shell line that ends in exec when one is given.
  ProgramRun Tool(const std::vector<std::string>& args, const std::string& prefix = "") {
    std::vector<std::string> argv = {KALDIR_FONT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Bash takes the first word after the script as $0, here the tool's path, and the rest as $@,
    // so arguments need no quoting. The exec replaces the shell, which makes the exit code or the
    // killing signal the tool's own.
    if (!prefix.empty()) argv.insert(argv.begin(), {"bash", "-c", prefix + " \"$0\" \"$@\""});
    return RunProgram(argv, Scratch.Path);
  }

  HostFolder Folder;
  HostFolder Scratch;
  std::string Old;
};

TEST_F(ToolDiskFaultsTest, AFileSizeLimitFailsTheWriteAndKillsNothing) {
  struct Case {
    const char* Name;
    bool SecondName;  // written in place
  };
  for (const Case c : {Case{"a replacement", false}, Case{"in place", true}}) {
    SCOPED_TRACE(c.Name);
    // Renaming a replacement over one name would leave the other with the old bytes. The link
    // stays in the folder, so this case has to come second.
    if (c.SecondName) fs::create_hard_link(Path("font.fnt"), Path("second.fnt"));
    // Bash counts the limit in units of 1024 bytes, so 8 allows 8192. Crossing it raises SIGXFSZ,
    // which kills a process by default; only if that is ignored does the write return the error
    // expected below.
    const ProgramRun run =
        Tool({"import", Path("font.fnt"), "--from", Path("src.yaff")}, "ulimit -f 8; exec");
    EXPECT_EQ(run.ExitCode, 1) << "killed? " << run.Err;
    EXPECT_NE(run.Err.find("cannot write: File too large"), std::string::npos) << run.Err;
    EXPECT_TRUE(ReadHostFile(Path("font.fnt")) == Old) << "the font file lost its old bytes";
    for (const std::string& name : FolderEntries(Folder.Path)) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
  }
}

TEST_F(ToolDiskFaultsTest, ARunWaitsForAnotherProgramsInPlaceWriteThenFails) {
  // O_CLOEXEC keeps the descriptor out of the tool's process, where an inherited copy would keep
  // the lock alive.
  const int fd = open(Path("font.fnt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Zeroed on purpose: start 0 with length 0 covers the whole file, and this kind of lock requires
  // l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const ProgramRun locked = Tool({"export", Path("font.fnt"), "-o", Path("out.psf")});
  EXPECT_EQ(locked.ExitCode, 1);
  EXPECT_NE(locked.Err.find("is being written by another program"), std::string::npos)
      << locked.Err;
  // Closing the last descriptor of the open file drops its lock, so the run below shows that
  // nothing else stood in the way.
  close(fd);
  EXPECT_EQ(Tool({"export", Path("font.fnt"), "-o", Path("out.psf")}).ExitCode, 0);
}

TEST_F(ToolDiskFaultsTest, KillsLeaveOldOrNewOutputsAndTheNextRunClearsUp) {
  const std::vector<std::string> exportBoth = {KALDIR_FONT_PATH, "export", Path("font.fnt"), "-o",
                                               Path("x.bdf")};
  ASSERT_EQ(RunProgram(exportBoth, Scratch.Path).ExitCode, 0);
  const std::string newHeader = ReadHostFile(Path("x-header.bdf"));
  const std::string newText = ReadHostFile(Path("x-text.bdf"));
  std::mt19937 random(6);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::WriteHostFile(Path("x-header.bdf"), std::string("old header"));
    testing::WriteHostFile(Path("x-text.bdf"), std::string("old text"));
    const fs::path null = "/dev/null";
    const pid_t tool = testing::StartProgram(exportBoth, null, null, null);
    ASSERT_GT(tool, 0);
    // Waits from 1 to just under 9 milliseconds, so that the kills land at different stages. The
    // fixed seed repeats the same waits.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 8000));
    kill(tool, SIGKILL);
    testing::WaitForExit(tool, std::chrono::seconds(10));
    const std::string header = ReadHostFile(Path("x-header.bdf"));
    const std::string text = ReadHostFile(Path("x-text.bdf"));
    // Each output is judged alone: one new file beside one old file is allowed, a mixture within a
    // file is not.
    EXPECT_TRUE(header == "old header" || header == newHeader) << "a torn header output";
    EXPECT_TRUE(text == "old text" || text == newText) << "a torn text output";
  }
  ASSERT_EQ(RunProgram(exportBoth, Scratch.Path).ExitCode, 0);
  for (const std::string& name : FolderEntries(Folder.Path)) {
    EXPECT_FALSE(name.ends_with(".tmp")) << name << " outlived the next run";
  }
}

}  // namespace
}  // namespace kaldir
