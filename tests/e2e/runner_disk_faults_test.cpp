// What the in-memory host cannot show, on the real disk: a font file that is a mount of its
// own, a file size limit, an access control list, a second name, a terminal device, another
// program's lock, and kills in a loop. Each save leaves the old bytes or the new font exactly,
// says which, and the program goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap_text.hpp"
#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

namespace fs = std::filesystem;

std::string Font(uint8_t seed) {
  std::string bytes(16384, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + seed);
  return bytes;
}
const std::string kOld = Font(1);
const std::string kNew = Font(2);

// Which status message the screen shows at x 184, row 45, if any of the load's and save's.
std::string StatusIn(const std::vector<uint8_t>& frame) {
  struct Message {
    const char* Text;
    uint8_t Colour;
  };
  const Message messages[] = {{"FontFile saved", 3},          {"FontFile loaded", 3},
                              {"Error writing FontFile", 12}, {"Error reading FontFile", 12},
                              {"Path not found", 12},         {"FontFile not found", 12}};
  for (const Message& message : messages) {
    bool shows = true;
    const std::string text = message.Text;
    for (std::size_t cell = 0; shows && cell < text.size(); ++cell) {
      for (int row = 0; shows && row < 8; ++row) {
        const uint8_t bits = BuiltinFont[static_cast<uint8_t>(text[cell]) * 8 + row];
        for (int column = 0; column < 8; ++column) {
          const uint8_t expected = (bits & (0x80 >> column)) != 0 ? message.Colour : 0;
          if (At(frame, 184 + 8 * static_cast<int>(cell) + column, 44 + row) != expected) {
            shows = false;
            break;
          }
        }
      }
    }
    if (shows) return text;
  }
  return "(no message)";
}

std::string Erase(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += " Backspace";
  return keys;
}

// Loads NEW.FNT from the program's folder C:\KALDIR, its current directory, then runs `command`
// (S or L) on `name`, dumps the screen, and, with `after`, saves to AFTER.FNT to show that the
// program goes on.
std::string Script(char command, const std::string& name, bool after = true) {
  std::string script = "key:L" + Erase(11) + " text:new Enter ";
  script += std::string("key:") + command + Erase(60) + " text:" + name + " Enter";
  if (after) script += " dump:@/after.bin key:S" + Erase(60) + " text:after Enter";
  return script + " Esc";
}

class DiskFaultsTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Folder = Root.Path / "KALDIR";
    WriteHostFile(Folder / "NEW.FNT", kNew);
    WriteHostFile(Folder / "OLD.FNT", kOld);
  }
  // Runs the script through `prefix` (a shell line that ends in exec) when one is given.
  RunResult Run(const std::string& script, const std::string& prefix = "",
                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::vector<std::string> argv = {KALDIR_SCRIPT_PATH};
    const std::vector<std::string> args = Args(script);
    argv.insert(argv.end(), args.begin(), args.end());
    if (!prefix.empty()) argv.insert(argv.begin(), {"bash", "-c", prefix + " \"$0\" \"$@\""});
    ProgramOptions options;
    options.Limit = limit;
    return RunProgram(argv, Root.Path, options);
  }
  std::string Status() { return StatusIn(ReadDump("after.bin")); }
  std::string File(const std::string& name) { return ReadHostFile(Folder / name); }

  fs::path Folder;  // the program's folder, where the fonts are
};

TEST_F(DiskFaultsTest, ARefusedRenameIsAFailedWriteAndTheProgramGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  WriteHostFile(Folder / "MOUNTED.FNT", kOld);
  const std::string mounted = (Folder / "MOUNTED.FNT").string();
  const std::string target = (Folder / "OLD.FNT").string();
  if (RunProgram({"mount", "--bind", mounted, target}, Root.Path).ExitCode != 0) {
    GTEST_SKIP() << "this machine allows no bind mount";
  }
  const RunResult run = Run(Script('S', "old"));
  RunProgram({"umount", target}, Root.Path);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Status(), "Error writing FontFile");
  EXPECT_TRUE(File("OLD.FNT") == kOld) << "OLD.FNT does not hold kOld";
  EXPECT_TRUE(File("MOUNTED.FNT") == kOld) << "MOUNTED.FNT does not hold kOld";
  EXPECT_TRUE(File("AFTER.FNT") == kNew) << "the program did not go on";
}

TEST_F(DiskFaultsTest, AFileSizeLimitFailsTheInPlaceSaveBeforeItWrites) {
  // A folder nobody may write: the save goes in place, under a limit of 8 KiB a file.
  chmod(Folder.c_str(), 0555);
  const RunResult run = Run(Script('S', "old", false), "ulimit -f 8; exec");
  chmod(Folder.c_str(), 0755);
  EXPECT_EQ(run.ExitCode, 0) << "killed or failed: " << run.Err;
  EXPECT_EQ(run.Out, kFarewell + "\n");
  EXPECT_TRUE(File("OLD.FNT") == kOld) << "OLD.FNT does not hold kOld";
}

TEST_F(DiskFaultsTest, TheAccessListAndAttributesStay) {
  if (!OnPath("setfacl")) {
    if (InCi()) FAIL() << "setfacl is missing (Debian package acl)";
    GTEST_SKIP() << "setfacl is missing (Debian package acl)";
  }
  const std::string file = (Folder / "OLD.FNT").string();
  ASSERT_EQ(RunProgram({"setfacl", "-m", "u:nobody:rw,g::r,o::-", file}, Root.Path).ExitCode, 0);
  ASSERT_EQ(setxattr(file.c_str(), "user.origin", "by hand", 7, 0), 0);
  const std::string acl = RunProgram({"getfacl", "-n", file}, Root.Path).Out;
  const RunResult run = Run(Script('S', "old"));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Status(), "FontFile saved");
  EXPECT_TRUE(File("OLD.FNT") == kNew) << "OLD.FNT does not hold kNew";
  EXPECT_EQ(RunProgram({"getfacl", "-n", file}, Root.Path).Out, acl);
  char origin[16] = {};
  EXPECT_EQ(getxattr(file.c_str(), "user.origin", origin, sizeof origin), 7);
  EXPECT_STREQ(origin, "by hand");
}

TEST_F(DiskFaultsTest, BothNamesOfAFileGetTheNewFont) {
  fs::create_hard_link(Folder / "OLD.FNT", Folder / "LINK.FNT");
  const RunResult run = Run(Script('S', "old"));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Status(), "FontFile saved");
  EXPECT_TRUE(File("OLD.FNT") == kNew) << "OLD.FNT does not hold kNew";
  EXPECT_TRUE(File("LINK.FNT") == kNew) << "LINK.FNT does not hold kNew";
  EXPECT_EQ(fs::hard_link_count(Folder / "OLD.FNT"), 2u);
  EXPECT_EQ(FolderEntries(Folder),
            (std::vector<std::string>{"AFTER.FNT", "LINK.FNT", "NEW.FNT", "OLD.FNT"}));
}

TEST_F(DiskFaultsTest, ATerminalThatTakesNoBytesFailsInAFewSeconds) {
  // A terminal whose output is stopped (as by Ctrl-S) and that nobody types on.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  fs::create_symlink(terminal, Folder / "PTY.FNT");
  for (const char command : {'S', 'L'}) {
    SCOPED_TRACE(command);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = Run(Script(command, "pty"), "", std::chrono::seconds(30));
    EXPECT_EQ(run.ExitCode, 0) << "it hung or failed: " << run.Err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Status(), command == 'S' ? "Error writing FontFile" : "Error reading FontFile");
    EXPECT_TRUE(File("AFTER.FNT") == kNew) << "the program did not go on";
  }
  close(slave);
  close(master);
}

TEST_F(DiskFaultsTest, ALoadWaitsForAnotherProgramsInPlaceSaveThenFails) {
  const int fd = open((Folder / "OLD.FNT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const RunResult locked = Run(Script('L', "old"));
  EXPECT_EQ(locked.ExitCode, 0) << locked.Err;
  EXPECT_EQ(Status(), "Error reading FontFile");
  close(fd);
  const RunResult free = Run(Script('L', "old"));
  EXPECT_EQ(free.ExitCode, 0) << free.Err;
  EXPECT_EQ(Status(), "FontFile loaded");
  EXPECT_TRUE(File("AFTER.FNT") == kOld) << "AFTER.FNT does not hold kOld";
}

TEST_F(DiskFaultsTest, KillsLeaveTheOldOrTheNewFontAndTheNextRunClearsUp) {
  // Saves the loaded font over OLD.FNT again and again, killed 1 to 9 ms after its start.
  std::string saves = "key:L" + Erase(11) + " text:new Enter";
  for (int i = 0; i < 200; ++i) saves += " key:S" + Erase(60) + " text:old Enter";
  std::mt19937 random(22);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteHostFile(Folder / "OLD.FNT", kOld);
    std::vector<std::string> argv = {KALDIR_SCRIPT_PATH};
    const std::vector<std::string> args = Args(saves + " Esc");
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path null = "/dev/null";
    const pid_t runner = StartProgram(argv, null, null, null);
    ASSERT_GT(runner, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 8000));
    kill(runner, SIGKILL);
    WaitForExit(runner, std::chrono::seconds(10));
    const std::string left = File("OLD.FNT");
    EXPECT_TRUE(left == kOld || left == kNew) << "the file holds neither font";
  }
  const RunResult run = Run(Script('S', "old"));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  for (const std::string& name : FolderEntries(Folder)) {
    EXPECT_FALSE(name.ends_with(".tmp")) << name << " outlived the next run";
  }
}

}  // namespace
}  // namespace kaldir::testing
