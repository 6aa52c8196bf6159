#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_file_system.hpp"

namespace kaldir {

// Exit code of `kaldir` for bad usage and for a folder it cannot run in.
inline constexpr int kWindowUsageExit = 2;

// What the command line of the window program asks for:
//   kaldir [FOLDER]   run as if installed in FOLDER (default: the current directory)
//   kaldir --help     print the usage on standard output
//   kaldir --version  print the version
// `--` ends the options, so that a folder whose name starts with `-` can be given.
struct WindowCommand {
  enum class Action { Run, Help, Version, UsageError };
  Action What = Action::Run;
  std::filesystem::path Folder = ".";
  std::string Error;  // for UsageError: what was wrong, in one line
};
WindowCommand ParseWindowCommandLine(const std::vector<std::string>& args);

// The usage text and the version line, each ending in a line end.
std::string WindowUsage();
std::string WindowVersion();

// The program path the editor is given when it runs as if installed in `folder`: the DOS form
// of the folder by the drives of `fileSystem`, plus `KALDIR.EXE`, for example
// `C:\home\me\fonts\KALDIR.EXE`. Nothing, with a one-line reason naming the folder in `error`,
// when the folder does not exist, is not a folder, cannot be entered, or has no DOS form.
std::optional<std::string> ProgramPathInFolder(const DosFileSystem& fileSystem,
                                               const std::filesystem::path& folder,
                                               std::string& error);

}  // namespace kaldir
