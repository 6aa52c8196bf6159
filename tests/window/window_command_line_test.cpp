/*
 * Checks how a command line becomes the start of the editor: arguments are parsed into an action,
 * a place and optional file names, and a place is then turned into the program's DOS path and, for
 * a font file, the name to load. The tests call ParseWindowCommandLine, ProgramPathInFolder and
 * WindowStartFor directly, and the last one runs the built program to see its output and exit
 * code. Larger sets of inputs are tables walked in a loop, where SCOPED_TRACE names the failing
 * case. Folders and files come from a scratch folder on the real host or from a MemoryFileSystem,
 * both looked at through a DosFileSystem.
 */
#include "main/window_command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/memory_file_system.hpp"
#include "support/host_folder.hpp"
#include "support/process_runner.hpp"

namespace kaldir {
namespace {

using testing::HostFolder;
using testing::WriteHostFile;
using Action = WindowCommand::Action;

// The arguments joined for a trace: [a][b].
std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  // The brackets keep an empty argument visible: {""} shows as [], while no arguments at all show
  // as nothing.
  for (const std::string& arg : args) shown += "[" + arg + "]";
  return shown;
}

TEST(WindowCommandLineTest, TakesOnePlaceAndTheOptions) {
  struct Case {
    std::vector<std::string> Args;
    Action What;
    std::string Place;
    std::string Record;       // empty: none
    // The default lets the rows without -o stop after Record.
    std::string Output = "";  // -o, for --recover
  };
  // Place falls back to "." when no folder or file is given, even for --help. After "--" an
  // argument such as -odd is a place, and a lone "-" is a place too. An option's value is taken
  // before "--" gets its special meaning, so {"--record", "--", "x"} records to a file named "--"
  // and opens x.
  const Case cases[] = {
      {{}, Action::Run, ".", ""},
      {{"fonts"}, Action::Run, "fonts", ""},
      {{"/home/me/fonts/MY.FNT"}, Action::Run, "/home/me/fonts/MY.FNT", ""},
      {{"--", "-odd"}, Action::Run, "-odd", ""},
      {{"-"}, Action::Run, "-", ""},
      {{"--record", "keys.txt", "fonts"}, Action::Run, "fonts", "keys.txt"},
      {{"fonts", "--record=keys.txt"}, Action::Run, "fonts", "keys.txt"},
      {{"--record", "--", "x"}, Action::Run, "x", "--"},
      {{"--help"}, Action::Help, ".", ""},
      {{"-h"}, Action::Help, ".", ""},
      {{"fonts", "--version"}, Action::Version, "fonts", ""},
      {{"--recover", "-o", "my.fnt"}, Action::Recover, ".", "", "my.fnt"},
      {{"--recover", "fonts", "--output=my.fnt"}, Action::Recover, "fonts", "", "my.fnt"},
      {{"-o", "my.fnt", "--recover", "fonts"}, Action::Recover, "fonts", "", "my.fnt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.Args));
    const MessageResult<WindowCommand> command = ParseWindowCommandLine(c.Args);
    // ASSERT leaves the test at the first bad case, which keeps the -> below from reaching into a
    // failed result.
    ASSERT_TRUE(command) << command.Error().Message;
    EXPECT_EQ(command->What, c.What);
    EXPECT_EQ(command->Place, c.Place);
    // value_or folds a missing file name into "", the table's mark for none.
    EXPECT_EQ(command->RecordFile.value_or(""), c.Record);
    EXPECT_EQ(command->OutputFile.value_or(""), c.Output);
  }
}

TEST(WindowCommandLineTest, RefusesBadUsageWithWhatWasWrong) {
  struct Case {
    std::vector<std::string> Args;
    std::string Error;
  };
  // An unknown option is quoted whole, with its "=1", while a known option lacking a value is
  // quoted without the "=". When -o and --output are mixed, they count as the same option, and the
  // message names the spelling that came second. --recover and -o need each other, so either one
  // alone is refused.
  const Case cases[] = {
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"--verbose=1"}, "unknown option '--verbose=1'"},
      {{"--record"}, "option '--record' needs a value"},
      {{"--record="}, "option '--record' needs a value"},
      {{"--record", "a", "--record", "b"}, "option '--record' may be given only once"},
      {{"a", "b"}, "only one FOLDER or FILE may be given"},
      {{""}, "the FOLDER or FILE is an empty name"},
      {{"--recover"}, "--recover needs -o FILE"},
      {{"--recover", "-o"}, "option '-o' needs a value"},
      {{"-o", "my.fnt"}, "-o FILE is for --recover"},
      {{"--recover", "-o", "a", "--output", "b"}, "option '--output' may be given only once"},
      {{"--recover", "--record", "k", "-o", "a"}, "--recover starts no editor to record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.Args));
    const MessageResult<WindowCommand> command = ParseWindowCommandLine(c.Args);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.Error().Message, c.Error);
  }
}

TEST(WindowCommandLineTest, TheProgramPathIsTheFolderInDosFormPlusTheProgramName) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "Fonts");
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the b of "bler" would become part of \x86.
  std::filesystem::create_directory(sandbox.Path /
                                    "\xC3\x86"
                                    "bler");  // Æbler: in the set
  std::filesystem::create_directory(sandbox.Path /
                                    "\xE2\x82\xAC"
                                    "uro");  // €: not in it
  std::filesystem::create_directory_symlink(sandbox.Path / "Fonts", sandbox.Path / "link");
  WriteHostFile(sandbox.Path / "MY.FNT", "x");
  // Builds the DOS form of the scratch folder by hand: /tmp/ab becomes C:\tmp\ab. relative_path()
  // drops the leading "/", which would otherwise come up as a name of its own.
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
  // "Fonts/../Fonts/" must come out as plain \Fonts, without the detour or a doubled backslash.
  // The two UTF-8 bytes of Æ become the single byte 0x92. The row for MY.FNT/x stops after ": ",
  // which leaves the wording of the reason open.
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
    const MessageResult<std::string> path = ProgramPathInFolder(fileSystem, c.Folder);
    if (c.ProgramPath.empty()) {
      ASSERT_FALSE(path) << *path;
      const std::string& error = path.Error().Message;
      // Error is compared as a prefix, so a row may give just the beginning of the message.
      EXPECT_EQ(error.substr(0, c.Error.size()), c.Error);
      // A reason has to fit on one line, since the program prints it after its own name.
      EXPECT_EQ(error.find('\n'), std::string::npos);
    } else {
      ASSERT_TRUE(path) << path.Error().Message;
      EXPECT_EQ(*path, c.ProgramPath);
    }
  }
}

TEST(WindowCommandLineTest, AFontFileRunsInItsFolderAndIsLoadedByTheNameThePromptTakes) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "fonts");
  std::filesystem::create_directory(sandbox.Path / "twins");
  std::filesystem::create_directory(sandbox.Path / "\xE2\x82\xAC");  // €: not in the set
  // The x names sit on both sides of the length limit: 47 + 2 is 49 characters and is taken, 48 +
  // 2 is 50 and is refused. A backslash is an ordinary character in a host file name but separates
  // folders in a DOS path. The twins differ in case alone, which the host keeps apart.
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
  // A FIFO exists but is neither a regular file nor a folder. Opening one to read normally blocks
  // until a writer comes, so this case must be settled from the file's type.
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
  // my.fnt is accepted in lower case because no twin stands in its way, and FontName keeps the
  // case of the file on the host. The å of the second row shrinks from two UTF-8 bytes to the byte
  // 0x86.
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
    const MessageResult<WindowStart> start = WindowStartFor(fileSystem, sandbox.Path / c.File);
    const std::string& error = start.Error().Message;
    if (c.FontName.empty()) {
      EXPECT_FALSE(start);
      // rfind with position 0 can match at the very start only, so this tests a prefix. The
      // message opens with the file as it was given, even in the last row, where the folder's name
      // is at fault.
      EXPECT_EQ(error.rfind((sandbox.Path / c.File).string() + ": ", 0), 0u) << error;
      EXPECT_TRUE(error.ends_with(c.Error)) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    } else {
      ASSERT_TRUE(start) << error;
      // The accepted files lie one level deep, so the parent is a single name and has no "/" to
      // turn into a backslash.
      const std::string folder = std::filesystem::path(c.File).parent_path().string();
      EXPECT_EQ(start->ProgramPath, dosRoot + "\\" + folder + "\\KALDIR.EXE");
      EXPECT_EQ(start->FontName, c.FontName);
    }
  }
  // A folder goes through the same call as a file, but leaves FontName unset: there is nothing to
  // load at the start.
  const MessageResult<WindowStart> folder = WindowStartFor(fileSystem, sandbox.Path / "fonts");
  ASSERT_TRUE(folder) << folder.Error().Message;
  EXPECT_EQ(folder->ProgramPath, dosRoot + "\\fonts\\KALDIR.EXE");
  EXPECT_EQ(folder->FontName, std::nullopt);
}

TEST(WindowCommandLineTest, ARelativeFolderIsTakenFromTheWorkingDirectory) {
  HostFolder sandbox;
  std::filesystem::create_directory(sandbox.Path / "fonts");
  std::error_code code;
  // The error_code form does not throw when the working directory cannot be read; the code is
  // looked at when going back.
  const std::filesystem::path before = std::filesystem::current_path(code);
  std::filesystem::current_path(sandbox.Path);
  const MessageResult<std::string> inside = ProgramPathInFolder(DosFileSystem(), "fonts");
  const MessageResult<std::string> here = ProgramPathInFolder(DosFileSystem(), ".");
  // The working directory belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT returns at once and would leave later tests inside the scratch
  // folder. If the old directory could not be read, "/" takes its place.
  std::filesystem::current_path(code ? std::filesystem::path("/") : before);
  std::string dosRoot = "C:";
  for (const auto& name : sandbox.Path.relative_path()) {
    // Appended piece by piece: "\\" + name makes GCC 12 warn of overlapping copies.
    dosRoot += '\\';
    dosRoot += name.string();
  }
  ASSERT_TRUE(inside) << inside.Error().Message;
  ASSERT_TRUE(here) << here.Error().Message;
  EXPECT_EQ(*inside, dosRoot + "\\fonts\\KALDIR.EXE");
  // "." adds no part of its own to the path.
  EXPECT_EQ(*here, dosRoot + "\\KALDIR.EXE");
}

TEST(WindowCommandLineTest, AFolderThatCannotBeEnteredIsRefused) {
  // Root passes the permission check, so the refusal could not be seen there.
  if (geteuid() == 0) GTEST_SKIP() << "root enters every folder";
  HostFolder sandbox;
  const std::filesystem::path closed = sandbox.Path / "closed";
  std::filesystem::create_directory(closed);
  // Replaces the whole mode with the owner's read bit. The folder can still be listed, but without
  // the search bit nothing can be reached through it.
  std::filesystem::permissions(closed, std::filesystem::perms::owner_read);
  const MessageResult<std::string> path = ProgramPathInFolder(DosFileSystem(), closed);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.Error().Message,
            closed.string() + ": the folder cannot be entered (Permission denied)");
}

// Every look goes through the view's host: on the in-memory host, a folder without its search
// bit is refused whoever runs the test, and a font file there is found.
TEST(WindowCommandLineTest, TheHostOfTheViewAnswersWhetherAFolderCanBeEntered) {
  MemoryFileSystem host;
  // 0644 has no search bit for anyone, the in-memory counterpart of the closed folder above.
  host.AddFolder("/fonts/closed", 0644);
  host.AddFile("/fonts/open/MY.FNT", std::string(16384, '\0'));
  const DosFileSystem fileSystem(host);
  const MessageResult<std::string> closed = ProgramPathInFolder(fileSystem, "/fonts/closed");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.Error().Message,
            "/fonts/closed: the folder cannot be entered (Permission denied)");
  const MessageResult<WindowStart> start = WindowStartFor(fileSystem, "/fonts/open/MY.FNT");
  ASSERT_TRUE(start) << start.Error().Message;
  EXPECT_EQ(start->ProgramPath, "C:\\fonts\\open\\KALDIR.EXE");
  EXPECT_EQ(start->FontName, "MY.FNT");
  // Set after the view was built and after the same path was found once, the failure still has to
  // show in the next look. The message must carry the host's own error and not claim that the file
  // is missing.
  host.Fail({HostCall::Stat, EIO, "MY.FNT"});
  EXPECT_EQ(WindowStartFor(fileSystem, "/fonts/open/MY.FNT").Error().Message,
            "/fonts/open/MY.FNT: Input/output error");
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
  // The first line of the help text, and the only part of it that is compared.
  const std::string usageStart = "usage: kaldir [--record SCRIPT] [FOLDER | FILE]\n";
  const std::string tryHelp = "Try 'kaldir --help'.\n";
  // Mistakes in usage are followed by the --help hint and make two lines; a place or script file
  // that cannot be used gives one line without the hint. Both end with exit code 2. The --record
  // row names a file that exists, which is refused rather than written over.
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
    // front() needs at least one argument, so a row with empty Args does not fit this table.
    SCOPED_TRACE(c.Args.front());
    std::vector<std::string> argv = {KALDIR_WINDOW_PATH};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    testing::ProgramOptions options;
    // Names such as NODOT and MY.FNT in the rows are relative and are found from here.
    options.WorkingDir = scratch.Path;
    options.Limit = std::chrono::seconds(20);
    const testing::ProgramRun run = testing::RunProgram(argv, scratch.Path, options);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    // The Out of the --help row is not used, as this branch checks the start of the text instead.
    if (c.Args.front() == "--help") {
      EXPECT_EQ(run.Out.substr(0, usageStart.size()), usageStart);
    } else {
      EXPECT_EQ(run.Out, c.Out);
    }
    // An empty ErrStart matches any text, because substr(0, 0) is empty. For --version and --help
    // it is the count of 0 lines below that catches an unexpected message.
    EXPECT_EQ(run.Err.substr(0, c.ErrStart.size()), c.ErrStart);
    if (c.ErrLines >= 0) {
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), c.ErrLines) << run.Err;
    }
  }
}

}  // namespace
}  // namespace kaldir
