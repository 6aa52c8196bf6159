#include "main/window_command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kaldir {

WindowCommand ParseWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommand command;
  bool haveFolder = false;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      command.What = WindowCommand::Action::Help;
      return command;
    } else if (!optionsEnded && arg == "--version") {
      command.What = WindowCommand::Action::Version;
      return command;
    } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
      command.What = WindowCommand::Action::UsageError;
      command.Error = "unknown option " + arg;
      return command;
    } else if (haveFolder) {
      command.What = WindowCommand::Action::UsageError;
      command.Error = "only one FOLDER may be given";
      return command;
    } else if (arg.empty()) {
      command.What = WindowCommand::Action::UsageError;
      command.Error = "the FOLDER is an empty name";
      return command;
    } else {
      command.Folder = arg;
      haveFolder = true;
    }
  }
  return command;
}

std::string WindowUsage() {
  return "usage: kaldir [FOLDER]\n"
         "Edits the two fonts of a Pagewire font file in a window. The program runs as if it\n"
         "were installed in FOLDER (default: the current directory): the font file ORBALON.FNT\n"
         "is looked up there, relative names at the file prompt resolve there, and Ctrl+F12\n"
         "saves screen pictures there. Drive C: shows the root of the file system.\n"
         "  --help     show this text\n"
         "  --version  show the version\n";
}

std::string WindowVersion() { return std::string("kaldir ") + KALDIR_VERSION + "\n"; }

std::optional<std::string> ProgramPathInFolder(const DosFileSystem& fileSystem,
                                               const std::filesystem::path& folder,
                                               std::string& error) {
  const std::string shown = folder.string();
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(folder, code);
  if (status.type() == std::filesystem::file_type::not_found) {
    error = shown + ": no such folder";
    return std::nullopt;
  }
  if (code) {
    error = shown + ": " + code.message();
    return std::nullopt;
  }
  if (!std::filesystem::is_directory(status)) {
    error = shown + ": not a folder";
    return std::nullopt;
  }
  if (access(folder.c_str(), X_OK) != 0) {
    error = shown + ": the folder cannot be entered (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  std::optional<std::string> dosFolder = fileSystem.ToDosPath(folder);
  if (!dosFolder) {
    error =
        shown + ": the folder's path holds a name that cannot be written in the PC character set";
    return std::nullopt;
  }
  if (dosFolder->back() != '\\') dosFolder->push_back('\\');
  return *dosFolder + "KALDIR.EXE";
}

}  // namespace kaldir
