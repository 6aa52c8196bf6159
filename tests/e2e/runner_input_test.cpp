// The runner's own input: scripts that cannot be read, and faults in a script that is read as
// the program goes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

TEST_F(RunnerTest, AScriptThatCannotBeReadEndsTheRunBeforeItStarts) {
  std::filesystem::create_directory(Root.Path / "folder.keys");
  const std::filesystem::path locked = Root.Path / "locked.keys";
  WriteHostFile(locked, "Esc\n");
  chmod(locked.c_str(), 0);
  const bool canReadLocked = access(locked.c_str(), R_OK) == 0;  // root reads anything
  const std::string drive = "--drive=C=" + Root.Path.string();
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::filesystem::path StandardInput;
    std::string Error;
  };
  const Case cases[] = {
      {"a folder as SCRIPT",
       {drive, (Root.Path / "folder.keys").string()},
       "/dev/null",
       "kaldir-script: cannot read the script: " + (Root.Path / "folder.keys").string() +
           ": Is a directory\n"},
      {"a SCRIPT that is not there",
       {drive, (Root.Path / "absent.keys").string()},
       "/dev/null",
       "kaldir-script: cannot read the script: " + (Root.Path / "absent.keys").string() +
           ": No such file or directory\n"},
      {"a SCRIPT nobody may read",
       {drive, locked.string()},
       "/dev/null",
       "kaldir-script: cannot read the script: " + locked.string() + ": Permission denied\n"},
      {"standard input that gives a read error",
       {drive, "-"},
       Root.Path / "folder.keys",
       "kaldir-script: cannot read the script: <stdin>: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Args.back() == locked.string() && canReadLocked) continue;
    std::vector<std::string> argv = {KALDIR_SCRIPT_PATH};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const pid_t pid =
        StartProgram(argv, c.StandardInput, Root.Path / "out.txt", Root.Path / "err.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(60)), kRunnerUsageExit);
    EXPECT_EQ(ReadHostFile(Root.Path / "err.txt"), c.Error);
    EXPECT_EQ(ReadHostFile(Root.Path / "out.txt"), "");
  }
}

// A script file is checked whole before the program starts; a script from a pipe is read as
// the program takes its keys, so a fault is found where the program reaches it, after the
// pictures in front of it were saved.
TEST_F(RunnerTest, AFaultInTheScriptIsReportedWithItsLineWhereverItIsFound) {
  const std::string script = "dump:@/before.bin\nRight Right\n\n  code:0 Esc\n";
  const std::string expectedError = ":4: bad number \"0\" in code: (1 to 255)\n";

  const RunResult fromFile = RunRunnerProcess(Args(script), Root.Path);
  EXPECT_EQ(fromFile.ExitCode, kRunnerUsageExit);
  EXPECT_EQ(fromFile.Err, "kaldir-script: " + (Root.Path / "test.keys").string() + expectedError);
  EXPECT_FALSE(std::filesystem::exists(Root.Path / "before.bin")) << "the program ran";

  // Standard input from a FIFO cannot be read twice. Both ends are open before the runner
  // starts, so that its open does not wait for a writer.
  const std::filesystem::path fifo = Root.Path / "script.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::vector<std::string> argv = {KALDIR_SCRIPT_PATH,        "--drive",
                                   "C=" + Root.Path.string(), "--program",
                                   "C:\\KALDIR\\KALDIR.EXE",  "-"};
  const pid_t pid = StartProgram(argv, fifo, Root.Path / "out.txt", Root.Path / "err.txt");
  close(reader);
  ASSERT_GT(pid, 0);
  std::string text = script;
  text.replace(text.find('@'), 1, Root.Path.string());
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(60)), kRunnerUsageExit);
  EXPECT_EQ(ReadHostFile(Root.Path / "err.txt"), "kaldir-script: <stdin>" + expectedError);
  const std::vector<uint8_t> before = ReadDump("before.bin");
  EXPECT_EQ(At(before, 300, 86), 12) << "the main screen was up when the picture was taken";
}

// A --program whose folder the program could not enter, or a --cwd that cannot be changed to,
// is a usage error naming the reason, before the program starts.
TEST_F(RunnerTest, AProgramOrCurrentDirectoryThatCannotBeReachedIsAUsageError) {
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    std::string Error;  // the first line of standard error
  };
  const Case cases[] = {
      {"a program on a drive that is not mapped",
       {"--program", "Q:\\X.EXE"},
       "kaldir-script: --program Q:\\X.EXE: its folder Q: cannot be entered: drive Q: is not "
       "mapped (use --drive)"},
      {"a program in a folder that is not there",
       {"--program", "C:\\NOPE\\X.EXE"},
       "kaldir-script: --program C:\\NOPE\\X.EXE: its folder C:\\NOPE cannot be entered: no such "
       "folder"},
      {"a current directory that is not there",
       {"--cwd", "C:\\NOPE"},
       "kaldir-script: --cwd C:\\NOPE: cannot change there: no such folder"},
      {"a current directory on a drive that is not mapped",
       {"--cwd", "Q:\\"},
       "kaldir-script: --cwd Q:\\: cannot change there: drive Q: is not mapped (use --drive)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"--drive", "C=" + Root.Path.string()};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back((Root.Path / "test.keys").string());
    WriteHostFile(Root.Path / "test.keys", std::string("Esc\n"));
    const RunResult run = RunRunnerInProcess(args);
    EXPECT_EQ(run.ExitCode, kRunnerUsageExit);
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), c.Error);
    EXPECT_NE(run.Err.find("usage: kaldir-script"), std::string::npos);
    EXPECT_EQ(run.Out, "") << "the program ran";
  }
}

// A message that quotes the script shows what a terminal would act on escaped: an unknown item
// holding a window title sequence does not retitle the window.
TEST_F(RunnerTest, MessagesShowControlCharactersEscaped) {
  const std::vector<std::string> argv = {"--drive", "C=" + Root.Path.string(), "-"};
  const RunResult inProcess = RunRunnerInProcess(argv, "key:L \x1b]0;PWNED\x07\n");
  ProgramOptions options;
  options.StandardInput = "key:L \x1b]0;PWNED\x07\n";
  std::vector<std::string> full = {KALDIR_SCRIPT_PATH};
  full.insert(full.end(), argv.begin(), argv.end());
  const RunResult outOfProcess = RunProgram(full, Root.Path, options);
  for (const RunResult* run : {&inProcess, &outOfProcess}) {
    SCOPED_TRACE(run == &inProcess ? "in process" : "out of process");
    EXPECT_EQ(run->ExitCode, kRunnerUsageExit);
    EXPECT_EQ(run->Err, "kaldir-script: <stdin>:1: unknown item \"\\x1b]0;PWNED\\x07\"\n");
    EXPECT_EQ(run->Err.find('\x1b'), std::string::npos);
  }
}

// The program moves the process's working directory to its current DOS directory (here C:\, the
// folder above the one the runner starts in); relative picture names are still placed from the
// folder the runner was started in, before and after the program ends.
TEST_F(RunnerTest, RelativePictureNamesAreTakenFromWhereTheRunnerStarted) {
  std::filesystem::create_directory(Root.Path / "pictures");
  WriteHostFile(Root.Path / "rel.keys", "dump:during.bin Right Esc dump:after.bin\n");
  ProgramOptions options;
  options.WorkingDir = Root.Path / "pictures";
  const RunResult run =
      RunProgram({KALDIR_SCRIPT_PATH, "--drive", "C=" + Root.Path.string(), "--program",
                  "C:\\KALDIR\\KALDIR.EXE", "--cwd", "C:\\", (Root.Path / "rel.keys").string()},
                 Root.Path, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<uint8_t> during = ReadDump("pictures/during.bin");
  const std::vector<uint8_t> after = ReadDump("pictures/after.bin");
  EXPECT_EQ(At(during, 300, 86), 12) << "the main screen";
  EXPECT_NE(during, after) << "the selection moved between the pictures";
}

}  // namespace
}  // namespace kaldir::testing
