#include "main/window_command_line.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/load_save.hpp"
#include "util/pc_charset.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

// The options that take a value, each with the field it fills.
struct ValueOption {
  std::string_view Name;
  std::optional<std::filesystem::path> WindowCommand::*Field;
};
constexpr std::array<ValueOption, 3> kValueOptions{{
    {"--record", &WindowCommand::RecordFile},
    {"-o", &WindowCommand::OutputFile},
    {"--output", &WindowCommand::OutputFile},
}};

WindowCommand UsageError(WindowCommand command, std::string error) {
  command.What = WindowCommand::Action::UsageError;
  command.Error = std::move(error);
  return command;
}

// What `place` is, following links; nothing, with `missing` or the system's reason after its
// name in `error`, when that cannot be told.
std::optional<std::filesystem::file_status> StatusOf(const std::filesystem::path& place,
                                                     const char* missing, std::string& error) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(place, code);
  if (status.type() == std::filesystem::file_type::not_found) {
    error = place.string() + ": " + missing;
    return std::nullopt;
  }
  if (code) {
    error = place.string() + ": " + code.message();
    return std::nullopt;
  }
  return status;
}

// The same file: the same device and inode.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code code;
  return std::filesystem::equivalent(a, b, code) && !code;
}

}  // namespace

WindowCommand ParseWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommand command;
  bool havePlace = false;
  bool optionsEnded = false;
  bool recover = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (isOption && (arg == "--help" || arg == "-h")) {
      command.What = WindowCommand::Action::Help;
      return command;
    } else if (isOption && arg == "--version") {
      command.What = WindowCommand::Action::Version;
      return command;
    } else if (isOption && arg == "--recover") {
      recover = true;
    } else if (isOption) {
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      const ValueOption* option = nullptr;
      for (const ValueOption& known : kValueOptions) {
        if (known.Name == name) option = &known;
      }
      if (option == nullptr) return UsageError(command, "unknown option '" + arg + "'");
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return UsageError(command, "option '" + arg + "' needs a value");
      }
      if (value.empty())
        return UsageError(command, "option '" + std::string(name) + "' needs a value");
      if (command.*(option->Field)) {
        return UsageError(command, "option '" + std::string(name) + "' may be given only once");
      }
      command.*(option->Field) = value;
    } else if (havePlace) {
      return UsageError(command, "only one FOLDER or FILE may be given");
    } else if (arg.empty()) {
      return UsageError(command, "the FOLDER or FILE is an empty name");
    } else {
      command.Place = arg;
      havePlace = true;
    }
  }
  if (recover) {
    if (command.RecordFile) return UsageError(command, "--recover starts no editor to record");
    if (!command.OutputFile) return UsageError(command, "--recover needs -o FILE");
    command.What = WindowCommand::Action::Recover;
  } else if (command.OutputFile) {
    return UsageError(command, "-o FILE is for --recover");
  }
  return command;
}

std::string WindowUsage() {
  return "usage: kaldir [--record SCRIPT] [FOLDER | FILE]\n"
         "       kaldir --recover [FOLDER] -o FILE\n"
         "Edits the two fonts of a Pagewire font file in a window. The program runs as if it\n"
         "were installed in FOLDER (default: the current directory): the font file ORBALON.FNT\n"
         "is looked up there, relative names at the file prompt resolve there, and Ctrl+F12\n"
         "saves screen pictures there. Given a font FILE, it runs in the file's folder and\n"
         "loads the file at start, as if L, the file's name and Enter had been typed. Drive C:\n"
         "shows the root of the file system.\n"
         "While the font has changes that are not saved, a copy of it is kept in\n"
         "$XDG_STATE_HOME/kaldir (~/.local/state/kaldir), at most a second behind; the next\n"
         "kaldir in the same folder offers to restore it.\n"
         "  --record SCRIPT  write every key the program receives to SCRIPT, a new file, as a\n"
         "                   key script that kaldir-script replays\n"
         "  --recover        write the kept copy of changes not saved in FOLDER to FILE, a new\n"
         "                   file, without starting the editor\n"
         "  -o, --output FILE  the file --recover writes\n"
         "  --help           show this text\n"
         "  --version        show the version\n";
}

std::string WindowVersion() { return std::string("kaldir ") + KALDIR_VERSION + "\n"; }

std::string WindowUsageError(const std::string& error) {
  return "kaldir: " + error + "\nTry 'kaldir --help'.\n";
}

std::optional<std::string> ProgramPathInFolder(const DosFileSystem& fileSystem,
                                               const std::filesystem::path& folder,
                                               std::string& error) {
  const std::string shown = folder.string();
  const std::optional<std::filesystem::file_status> status =
      StatusOf(folder, "no such folder", error);
  if (!status) return std::nullopt;
  if (!std::filesystem::is_directory(*status)) {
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

std::optional<WindowStart> WindowStartFor(const DosFileSystem& fileSystem,
                                          const std::filesystem::path& place, std::string& error) {
  const std::string shown = place.string();
  const std::optional<std::filesystem::file_status> status =
      StatusOf(place, "no such file or folder", error);
  if (!status) return std::nullopt;
  WindowStart start;
  if (std::filesystem::is_directory(*status)) {
    std::optional<std::string> path = ProgramPathInFolder(fileSystem, place, error);
    if (!path) return std::nullopt;
    start.ProgramPath = std::move(*path);
    start.Folder = place;
    return start;
  }
  if (!std::filesystem::is_regular_file(*status)) {
    error = shown + ": neither a font file nor a folder";
    return std::nullopt;
  }

  std::filesystem::path folder = place.parent_path();
  if (folder.empty()) folder = ".";
  std::optional<std::string> path = ProgramPathInFolder(fileSystem, folder, error);
  if (!path) {
    error = shown + ": its folder " + error;
    return std::nullopt;
  }
  const std::optional<std::string> name = Utf8ToPc(place.filename().string());
  if (!name || name->find('\\') != std::string::npos) {
    error = shown + ": the file's name cannot be written in the PC character set";
    return std::nullopt;
  }
  if (name->size() >= kNameFieldWidth) {
    error = shown + ": the file's name is longer than the " + std::to_string(kNameFieldWidth - 1) +
            " characters the load prompt takes";
    return std::nullopt;
  }
  if (name->find('.') == std::string::npos) {
    error = shown + ": the load prompt adds .FNT to a name without a dot, so it cannot load it";
    return std::nullopt;
  }
  // The name as the load prompt would look it up in the program's folder: it must lead to this
  // very file (not to a twin whose name differs only in case, nor to nothing).
  DosFileSystem view = fileSystem;
  std::string dosFolder = path->substr(0, path->rfind('\\'));
  if (dosFolder.size() == 2) dosFolder += '\\';  // the root of a drive, `C:\`
  std::filesystem::path found;
  if (view.ChangeDir(dosFolder) != dos_error::kNone ||
      view.ResolveExisting(UpCaseBytes(*name), found) != dos_error::kNone ||
      !SameFile(found, place)) {
    error = shown + ": the file's name, typed at the load prompt, does not lead to this file";
    return std::nullopt;
  }
  start.ProgramPath = std::move(*path);
  start.Folder = folder;
  start.FontName = *name;
  return start;
}

}  // namespace kaldir
