#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_file_system.hpp"
#include "util/result.hpp"

namespace kaldir {

// Exit code of `kaldir` for bad usage and for a folder or file it cannot run with.
inline constexpr int kWindowUsageExit = 2;

// What the command line of the window program asks for:
//   kaldir [--record SCRIPT] [FOLDER | FILE]
//        run as if installed in FOLDER (default: the current directory), or in FILE's folder
//        with FILE loaded at start; --record writes every key the program receives to SCRIPT
//   kaldir --recover [FOLDER] -o FILE
//        write the kept copy of changes not saved in FOLDER (default: the current directory) to
//        the new file FILE, without starting the editor
//   kaldir --help     print the usage on standard output
//   kaldir --version  print the version
// `--` ends the options, so that a name starting with `-` can be given. An option's value may
// follow it as the next argument or after `=` (`--record=keys.txt`, `--output=my.fnt`). Bad
// usage answers what was wrong, in one line.
struct WindowCommand {
  enum class Action { Run, Recover, Help, Version };
  Action What = Action::Run;
  std::filesystem::path Place = ".";  // FOLDER or FILE, told apart when the program starts
  std::optional<std::filesystem::path> RecordFile;
  std::optional<std::filesystem::path> OutputFile;  // for Recover: -o, --output
};
MessageResult<WindowCommand> ParseWindowCommandLine(const std::vector<std::string>& args);

// The usage text, the version line and the two lines that answer bad usage (the error and a
// pointer to --help), each ending in a line end.
std::string WindowUsage();
std::string WindowVersion();
std::string WindowUsageError(const std::string& error);

// How the program starts for a FOLDER or FILE: the program path it is given, its folder on the
// host and, for a FILE, the name to type at the load prompt (PC character set), relative to the
// program's folder.
struct WindowStart {
  std::string ProgramPath;
  std::filesystem::path Folder;
  std::optional<std::string> FontName;
};

// For a folder: the DOS form of the folder by the drives of `fileSystem` plus `KALDIR.EXE`, for
// example `C:\home\me\fonts\KALDIR.EXE`. For a file: the same for the file's folder, and its
// name as the load prompt takes it. A one-line reason naming the place when it does not exist,
// a folder cannot be entered or has no DOS form, or a file's name, typed at the load prompt in
// its folder, would not reach that very file (a name without a dot gets `.FNT`, one too long
// for the prompt, one outside the PC character set). Every look at the host goes through the
// view's host file system.
MessageResult<WindowStart> WindowStartFor(const DosFileSystem& fileSystem,
                                          const std::filesystem::path& place);

// The folder part of WindowStartFor: the program path for a folder, or a reason.
MessageResult<std::string> ProgramPathInFolder(const DosFileSystem& fileSystem,
                                               const std::filesystem::path& folder);

}  // namespace kaldir
