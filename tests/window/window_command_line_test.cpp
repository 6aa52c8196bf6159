#include "main/window_command_line.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_folder.hpp"
#include "support/process_runner.hpp"

namespace kaldir {
namespace {

using testing::HostFolder;
using testing::WriteHostFile;
using Action = WindowCommand::Action;

TEST(WindowCommandLineTest, TakesOneFolderAndTheTwoOptions) {
  struct Case {
    std::vector<std::string> Args;
    Action What;
    std::string Folder;
    std::string Error;
  };
  const Case cases[] = {
      {{}, Action::Run, ".", ""},
      {{"fonts"}, Action::Run, "fonts", ""},
      {{"/home/me/fonts"}, Action::Run, "/home/me/fonts", ""},
      {{"--", "-odd"}, Action::Run, "-odd", ""},
      {{"--help"}, Action::Help, ".", ""},
      {{"-h"}, Action::Help, ".", ""},
      {{"fonts", "--version"}, Action::Version, "fonts", ""},
      {{"--verbose"}, Action::UsageError, ".", "unknown option --verbose"},
      {{"-"}, Action::UsageError, ".", "unknown option -"},
      {{"a", "b"}, Action::UsageError, "a", "only one FOLDER may be given"},
      {{""}, Action::UsageError, ".", "the FOLDER is an empty name"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.Args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const WindowCommand command = ParseWindowCommandLine(c.Args);
    EXPECT_EQ(command.What, c.What);
    EXPECT_EQ(command.Folder, c.Folder);
    EXPECT_EQ(command.Error, c.Error);
  }
}

TEST(WindowCommandLineTest, TheProgramPathIsTheFolderInDosFormPlusTheProgramName) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "Fonts");
  std::filesystem::create_directory(sandbox.Path /
                                    "\xC3\x86"
                                    "bler");  // Æbler: in the set
  std::filesystem::create_directory(sandbox.Path /
                                    "\xE2\x82\xAC"
                                    "uro");  // €: not in it
  std::filesystem::create_directory_symlink(sandbox.Path / "Fonts", sandbox.Path / "link");
  WriteHostFile(sandbox.Path / "MY.FNT", "x");
  std::string dosRoot = "C:";
  for (const auto& name : sandbox.Path.relative_path()) dosRoot += "\\" + name.string();

  struct Case {
    std::filesystem::path Folder;
    std::string ProgramPath;  // empty: refused
    std::string Error;
  };
  const Case cases[] = {
      {"/", "C:\\KALDIR.EXE", ""},
      {sandbox.Path, dosRoot + "\\KALDIR.EXE", ""},
      {sandbox.Path / "Fonts", dosRoot + "\\Fonts\\KALDIR.EXE", ""},
      {sandbox.Path / "Fonts" / ".." / "Fonts" / "", dosRoot + "\\Fonts\\KALDIR.EXE", ""},
      {sandbox.Path / "\xC3\x86"
                      "bler",
       dosRoot + "\\\x92"
                 "bler\\KALDIR.EXE",
       ""},
      {sandbox.Path / "link", dosRoot + "\\link\\KALDIR.EXE", ""},
      {sandbox.Path / "nothing", "", (sandbox.Path / "nothing").string() + ": no such folder"},
      {sandbox.Path / "MY.FNT", "", (sandbox.Path / "MY.FNT").string() + ": not a folder"},
      {sandbox.Path / "MY.FNT" / "x", "", (sandbox.Path / "MY.FNT" / "x").string() + ": "},
      {sandbox.Path / "\xE2\x82\xAC"
                      "uro",
       "",
       (sandbox.Path / "\xE2\x82\xAC"
                       "uro")
               .string() +
           ": the folder's path holds a name that cannot be written in the PC character set"},
  };
  const DosFileSystem fileSystem;  // C: shows the host's root
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder.string());
    std::string error;
    const std::optional<std::string> path = ProgramPathInFolder(fileSystem, c.Folder, error);
    if (c.ProgramPath.empty()) {
      EXPECT_EQ(path, std::nullopt);
      EXPECT_EQ(error.substr(0, c.Error.size()), c.Error);
      EXPECT_EQ(error.find('\n'), std::string::npos);
    } else {
      EXPECT_EQ(path, c.ProgramPath) << error;
    }
  }
}

TEST(WindowCommandLineTest, ARelativeFolderIsTakenFromTheWorkingDirectory) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "fonts");
  std::error_code code;
  const std::filesystem::path before = std::filesystem::current_path(code);
  std::filesystem::current_path(sandbox.Path);
  std::string error;
  const std::optional<std::string> inside = ProgramPathInFolder(DosFileSystem(), "fonts", error);
  const std::optional<std::string> here = ProgramPathInFolder(DosFileSystem(), ".", error);
  std::filesystem::current_path(code ? std::filesystem::path("/") : before);
  std::string dosRoot = "C:";
  for (const auto& name : sandbox.Path.relative_path()) dosRoot += "\\" + name.string();
  EXPECT_EQ(inside, dosRoot + "\\fonts\\KALDIR.EXE");
  EXPECT_EQ(here, dosRoot + "\\KALDIR.EXE");
}

TEST(WindowCommandLineTest, AFolderThatCannotBeEnteredIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root enters every folder";
  HostFolder sandbox;
  const std::filesystem::path closed = sandbox.Path / "closed";
  std::filesystem::create_directory(closed);
  std::filesystem::permissions(closed, std::filesystem::perms::owner_read);
  std::string error;
  EXPECT_EQ(ProgramPathInFolder(DosFileSystem(), closed, error), std::nullopt);
  EXPECT_EQ(error, closed.string() + ": the folder cannot be entered (Permission denied)");
}

// The real program: what it prints and how it ends.
TEST(WindowCommandLineTest, TheProgramAnswersItsOptionsAndRefusesBadFoldersWithExitTwo) {
  HostFolder scratch;
  WriteHostFile(scratch.Path / "MY.FNT", std::string(16384, '\0'));
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out;
    std::string ErrStart;  // what standard error starts with
    int ErrLines;
  };
  const std::string usageStart = "usage: kaldir [FOLDER]\n";
  const Case cases[] = {
      {{"--version"}, 0, std::string("kaldir ") + KALDIR_VERSION + "\n", "", 0},
      {{"--help"}, 0, "", "", 0},
      {{"--bogus"}, 2, "", "kaldir: unknown option --bogus\n" + usageStart, -1},
      {{"a", "b"}, 2, "", "kaldir: only one FOLDER may be given\n" + usageStart, -1},
      {{"MY.FNT"}, 2, "", "kaldir: MY.FNT: not a folder\n", 1},
      {{"no-such"}, 2, "", "kaldir: no-such: no such folder\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.front());
    std::vector<std::string> argv = {KALDIR_WINDOW_PATH};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    testing::ProgramOptions options;
    options.WorkingDir = scratch.Path;
    options.Limit = std::chrono::seconds(20);
    const testing::ProgramRun run = testing::RunProgram(argv, scratch.Path, options);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    if (c.Args.front() == "--help") {
      EXPECT_EQ(run.Out.substr(0, usageStart.size()), usageStart);
    } else {
      EXPECT_EQ(run.Out, c.Out);
    }
    EXPECT_EQ(run.Err.substr(0, c.ErrStart.size()), c.ErrStart);
    if (c.ErrLines >= 0) {
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), c.ErrLines) << run.Err;
    }
  }
}

}  // namespace
}  // namespace kaldir
