#include "main/window_command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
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

TEST(WindowCommandLineTest, TakesOnePlaceAndTheOptions) {
  struct Case {
    std::vector<std::string> Args;
    Action What;
    std::string Place;
    std::string Record;  // empty: none
    std::string Error;
    std::string Output = "";  // -o, for --recover
  };
  const Case cases[] = {
      {{}, Action::Run, ".", "", ""},
      {{"fonts"}, Action::Run, "fonts", "", ""},
      {{"/home/me/fonts/MY.FNT"}, Action::Run, "/home/me/fonts/MY.FNT", "", ""},
      {{"--", "-odd"}, Action::Run, "-odd", "", ""},
      {{"-"}, Action::Run, "-", "", ""},
      {{"--record", "keys.txt", "fonts"}, Action::Run, "fonts", "keys.txt", ""},
      {{"fonts", "--record=keys.txt"}, Action::Run, "fonts", "keys.txt", ""},
      {{"--record", "--", "x"}, Action::Run, "x", "--", ""},
      {{"--help"}, Action::Help, ".", "", ""},
      {{"-h"}, Action::Help, ".", "", ""},
      {{"fonts", "--version"}, Action::Version, "fonts", "", ""},
      {{"--verbose"}, Action::UsageError, ".", "", "unknown option '--verbose'"},
      {{"--verbose=1"}, Action::UsageError, ".", "", "unknown option '--verbose=1'"},
      {{"--record"}, Action::UsageError, ".", "", "option '--record' needs a value"},
      {{"--record="}, Action::UsageError, ".", "", "option '--record' needs a value"},
      {{"--record", "a", "--record", "b"},
       Action::UsageError,
       ".",
       "a",
       "option '--record' may be given only once"},
      {{"a", "b"}, Action::UsageError, "a", "", "only one FOLDER or FILE may be given"},
      {{""}, Action::UsageError, ".", "", "the FOLDER or FILE is an empty name"},
      {{"--recover", "-o", "my.fnt"}, Action::Recover, ".", "", "", "my.fnt"},
      {{"--recover", "fonts", "--output=my.fnt"}, Action::Recover, "fonts", "", "", "my.fnt"},
      {{"-o", "my.fnt", "--recover", "fonts"}, Action::Recover, "fonts", "", "", "my.fnt"},
      {{"--recover"}, Action::UsageError, ".", "", "--recover needs -o FILE"},
      {{"--recover", "-o"}, Action::UsageError, ".", "", "option '-o' needs a value"},
      {{"-o", "my.fnt"}, Action::UsageError, ".", "", "-o FILE is for --recover", "my.fnt"},
      {{"--recover", "-o", "a", "--output", "b"},
       Action::UsageError,
       ".",
       "",
       "option '--output' may be given only once",
       "a"},
      {{"--recover", "--record", "k", "-o", "a"},
       Action::UsageError,
       ".",
       "k",
       "--recover starts no editor to record",
       "a"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.Args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const WindowCommand command = ParseWindowCommandLine(c.Args);
    EXPECT_EQ(command.What, c.What);
    EXPECT_EQ(command.Place, c.Place);
    EXPECT_EQ(command.RecordFile.value_or(""), c.Record);
    EXPECT_EQ(command.OutputFile.value_or(""), c.Output);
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
  for (const auto& name : sandbox.Path.relative_path()) {
    // Appended piece by piece: "\\" + name makes GCC 12 warn of overlapping copies.
    dosRoot += '\\';
    dosRoot += name.string();
  }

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

TEST(WindowCommandLineTest, AFontFileRunsInItsFolderAndIsLoadedByTheNameThePromptTakes) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "fonts");
  std::filesystem::create_directory(sandbox.Path / "twins");
  std::filesystem::create_directory(sandbox.Path / "\xE2\x82\xAC");  // €: not in the set
  const std::vector<std::string> files = {"fonts/my.fnt",
                                          "fonts/NODOT",
                                          "fonts/bl\xC3\xA5.fnt",
                                          "fonts/\xE2\x82\xAC.fnt",
                                          "fonts/a\\b.fnt",
                                          "fonts/" + std::string(48, 'x') + ".F",
                                          "fonts/" + std::string(47, 'x') + ".F",
                                          "twins/My.Fnt",
                                          "twins/MY.FNT",
                                          "\xE2\x82\xAC/x.fnt"};
  for (const std::string& file : files) WriteHostFile(sandbox.Path / file, "x");
  ASSERT_EQ(mkfifo((sandbox.Path / "fonts" / "pipe.fnt").c_str(), 0600), 0);
  std::string dosRoot = "C:";
  for (const auto& name : sandbox.Path.relative_path()) {
    // Appended piece by piece: "\\" + name makes GCC 12 warn of overlapping copies.
    dosRoot += '\\';
    dosRoot += name.string();
  }

  struct Case {
    std::string File;
    std::string FontName;  // empty: refused
    std::string Error;     // what the reason ends with
  };
  const Case cases[] = {
      {"fonts/my.fnt", "my.fnt", ""},
      {"fonts/bl\xC3\xA5.fnt", "bl\x86.fnt", ""},
      {"fonts/" + std::string(47, 'x') + ".F", std::string(47, 'x') + ".F", ""},
      {"twins/MY.FNT", "MY.FNT", ""},
      {"fonts/NODOT", "",
       "the load prompt adds .FNT to a name without a dot, so it cannot load it"},
      {"fonts/\xE2\x82\xAC.fnt", "", "the file's name cannot be written in the PC character set"},
      {"fonts/a\\b.fnt", "", "the file's name cannot be written in the PC character set"},
      {"fonts/" + std::string(48, 'x') + ".F", "",
       "the file's name is longer than the 49 characters the load prompt takes"},
      // The prompt upper-cases the name, and MY.FNT is found before My.Fnt.
      {"twins/My.Fnt", "", "the file's name, typed at the load prompt, does not lead to this file"},
      {"fonts/pipe.fnt", "", "neither a font file nor a folder"},
      {"fonts/none.fnt", "", "no such file or folder"},
      {"\xE2\x82\xAC/x.fnt", "",
       "the folder's path holds a name that cannot be written in the PC character set"},
  };
  const DosFileSystem fileSystem;  // C: shows the host's root
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    std::string error;
    const std::optional<WindowStart> start =
        WindowStartFor(fileSystem, sandbox.Path / c.File, error);
    if (c.FontName.empty()) {
      EXPECT_FALSE(start);
      EXPECT_EQ(error.rfind((sandbox.Path / c.File).string() + ": ", 0), 0u) << error;
      EXPECT_TRUE(error.ends_with(c.Error)) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    } else {
      ASSERT_TRUE(start) << error;
      const std::string folder = std::filesystem::path(c.File).parent_path().string();
      EXPECT_EQ(start->ProgramPath, dosRoot + "\\" + folder + "\\KALDIR.EXE");
      EXPECT_EQ(start->FontName, c.FontName);
    }
  }
  std::string error;
  const std::optional<WindowStart> folder =
      WindowStartFor(fileSystem, sandbox.Path / "fonts", error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->ProgramPath, dosRoot + "\\fonts\\KALDIR.EXE");
  EXPECT_EQ(folder->FontName, std::nullopt);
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
  for (const auto& name : sandbox.Path.relative_path()) {
    // Appended piece by piece: "\\" + name makes GCC 12 warn of overlapping copies.
    dosRoot += '\\';
    dosRoot += name.string();
  }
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
  WriteHostFile(scratch.Path / "NODOT", std::string(16384, '\0'));
  const std::string usageStart = "usage: kaldir [--record SCRIPT] [FOLDER | FILE]\n";
  const std::string tryHelp = "Try 'kaldir --help'.\n";
  const Case cases[] = {
      {{"--version"}, 0, std::string("kaldir ") + KALDIR_VERSION + "\n", "", 0},
      {{"--help"}, 0, "", "", 0},
      {{"--bogus"}, 2, "", "kaldir: unknown option '--bogus'\n" + tryHelp, 2},
      {{"a", "b"}, 2, "", "kaldir: only one FOLDER or FILE may be given\n" + tryHelp, 2},
      {{"--record"}, 2, "", "kaldir: option '--record' needs a value\n" + tryHelp, 2},
      {{"NODOT"}, 2, "", "kaldir: NODOT: the load prompt adds .FNT", 1},
      {{"no-such"}, 2, "", "kaldir: no-such: no such file or folder\n", 1},
      {{"--record", "MY.FNT", "."}, 2, "", "kaldir: --record MY.FNT: the file exists already", 1},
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
