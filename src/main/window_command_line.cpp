/*
 * Turns the window program's arguments into a WindowCommand, supplies its help, version and error
 * texts, and works out the DOS program path and font name to start with. Parsing judges the words
 * alone and looks at no file. WindowStartFor checks a place against the host file system and the
 * drives; for a font file it goes through ProgramPathInFolder with the file's folder, then proves
 * that the load prompt would find that same file. Failures come back as a MessageError that names
 * the option or place at fault.
 */
#include "main/window_command_line.hpp"

#include <array>
#include <cerrno>
#include <string_view>

#include "app/load_save.hpp"
#include "util/pc_charset.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

// The options that take a value, each with the field it fills.
struct ValueOption {
  std::string_view Name;
  // A pointer to member, so that `-o` and `--output` fill one field and count together: `-o a
  // --output b` is refused as given twice.
  std::optional<std::filesystem::path> WindowCommand::*Field;
};
constexpr std::array<ValueOption, 3> kValueOptions{{
    {"--record", &WindowCommand::RecordFile},
    {"-o", &WindowCommand::OutputFile},
    {"--output", &WindowCommand::OutputFile},
}};

MessageError UsageError(std::string error) { return MessageError{std::move(error)}; }

// A reason that names the place: "PLACE: why".
MessageError About(const std::filesystem::path& place, const std::string& why) {
  return MessageError{place.string() + ": " + why};
}

// What `place` is, following links; `missing` or the system's reason after its name when that
// cannot be told (a name on the way that is no folder counts as missing).
MessageResult<HostFileInfo> StatusOf(HostFileSystem& host, const std::filesystem::path& place,
                                     const char* missing) {
  const HostResult<HostFileInfo> info = host.Stat(place);
  if (info) return *info;
  if (info.Code() == ENOENT || info.Code() == ENOTDIR) return About(place, missing);
  return About(place, info.Error().Message());
}

// The same file: the same device and inode.
bool SameFile(HostFileSystem& host, const std::filesystem::path& a,
              const std::filesystem::path& b) {
  const HostResult<HostFileInfo> first = host.Stat(a);
  const HostResult<HostFileInfo> second = host.Stat(b);
  // An inode number is unique only within its device, so both must match. When either Stat fails
  // the answer is false, and the caller refuses the file.
  return first && second && first->Device == second->Device && first->Inode == second->Inode;
}

}  // namespace

MessageResult<WindowCommand> ParseWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommand command;
  bool havePlace = false;
  bool optionsEnded = false;
  bool recover = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone `-` and an empty argument are not options. After `--` nothing is, so `-- -x.fnt`
    // gives a place whose name begins with a dash.
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (isOption && (arg == "--help" || arg == "-h")) {
      // Returns at once: arguments after this one are not looked at, and the checks that follow
      // the loop are skipped.
      command.What = WindowCommand::Action::Help;
      return command;
    } else if (isOption && arg == "--version") {
      command.What = WindowCommand::Action::Version;
      return command;
    } else if (isOption && arg == "--recover") {
      recover = true;
    } else if (isOption) {
      // The first `=` splits name from value, so `--record=a=b` gives the value `a=b`. Without
      // one, `equals` is npos and the name is the whole argument.
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      const ValueOption* option = nullptr;
      for (const ValueOption& known : kValueOptions) {
        if (known.Name == name) option = &known;
      }
      if (option == nullptr) return UsageError("unknown option '" + arg + "'");
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: `-o --help` names a file `--help`.
        // `name` views the string in `args`, so it stays valid when `i` moves on.
        value = args[++i];
      } else {
        return UsageError("option '" + arg + "' needs a value");
      }
      // Catches both `--record=` and an empty argument after the option.
      if (value.empty()) return UsageError("option '" + std::string(name) + "' needs a value");
      if (command.*(option->Field)) {
        return UsageError("option '" + std::string(name) + "' may be given only once");
      }
      command.*(option->Field) = value;
    } else if (havePlace) {
      return UsageError("only one FOLDER or FILE may be given");
    } else if (arg.empty()) {
      return UsageError("the FOLDER or FILE is an empty name");
    } else {
      command.Place = arg;
      havePlace = true;
    }
  }
  // Checked after the loop because the options may come in either order: `-o f --recover` is as
  // good as `--recover -o f`.
  if (recover) {
    if (command.RecordFile) return UsageError("--recover starts no editor to record");
    if (!command.OutputFile) return UsageError("--recover needs -o FILE");
    command.What = WindowCommand::Action::Recover;
  } else if (command.OutputFile) {
    return UsageError("-o FILE is for --recover");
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

MessageResult<std::string> ProgramPathInFolder(const DosFileSystem& fileSystem,
                                               const std::filesystem::path& folder) {
  const MessageResult<HostFileInfo> status = StatusOf(fileSystem.Host(), folder, "no such folder");
  if (!status) return status.Error();
  if (status->Type != HostFileType::Folder) return About(folder, "not a folder");
  if (const HostStatus entered = fileSystem.Host().MayEnter(folder); !entered) {
    return About(folder, "the folder cannot be entered (" + entered.Error().Message() + ")");
  }
  std::optional<std::string> dosFolder = fileSystem.ToDosPath(folder);
  if (!dosFolder) {
    return About(folder,
                 "the folder's path holds a name that cannot be written in the PC character set");
  }
  // Adds the separator only where it is lacking: `C:\FONTS` gives `C:\FONTS\KALDIR.EXE`, and `C:\`
  // gives `C:\KALDIR.EXE`. Nothing here looks for a file of that name; the path only tells the
  // program its folder.
  if (dosFolder->back() != '\\') dosFolder->push_back('\\');
  return *dosFolder + "KALDIR.EXE";
}

// A folder gives a start without a FontName; a regular file gives its parent folder and its name.
// The checks on the name run from cheap ones on its text to the lookup, so each refusal can give
// its own reason.
MessageResult<WindowStart> WindowStartFor(const DosFileSystem& fileSystem,
                                          const std::filesystem::path& place) {
  const MessageResult<HostFileInfo> status =
      StatusOf(fileSystem.Host(), place, "no such file or folder");
  if (!status) return status.Error();
  WindowStart start;
  if (status->Type == HostFileType::Folder) {
    MessageResult<std::string> path = ProgramPathInFolder(fileSystem, place);
    if (!path) return path.Error();
    start.ProgramPath = std::move(*path);
    start.Folder = place;
    return start;
  }
  if (status->Type != HostFileType::Regular)
    return About(place, "neither a font file nor a folder");

  std::filesystem::path folder = place.parent_path();
  // A bare `a.fnt` has an empty parent path, which names no folder to check; `.` stands for the
  // current directory.
  if (folder.empty()) folder = ".";
  MessageResult<std::string> path = ProgramPathInFolder(fileSystem, folder);
  if (!path) return About(place, "its folder " + path.Error().Message);
  const std::optional<std::string> name = Utf8ToPc(place.filename().string());
  // A host file name may hold a backslash, but in a DOS path it would separate folders.
  if (!name || name->find('\\') != std::string::npos) {
    return About(place, "the file's name cannot be written in the PC character set");
  }
  // Measured after the conversion, where a character is one byte, so accented letters do not count
  // double as they would in UTF-8.
  if (name->size() >= kNameFieldWidth) {
    return About(place, "the file's name is longer than the " +
                            std::to_string(kNameFieldWidth - 1) +
                            " characters the load prompt takes");
  }
  if (name->find('.') == std::string::npos) {
    return About(place, "the load prompt adds .FNT to a name without a dot, so it cannot load it");
  }
  // The name as the load prompt would look it up in the program's folder: it must lead to this
  // very file (not to a twin whose name differs only in case, nor to nothing).
  DosFileSystem view = fileSystem;
  // The path ends in `\KALDIR.EXE`, so a backslash is found. `C:\FONTS\KALDIR.EXE` leaves
  // `C:\FONTS`, but `C:\KALDIR.EXE` leaves `C:`, which needs its backslash back to mean the root.
  std::string dosFolder = path->substr(0, path->rfind('\\'));
  if (dosFolder.size() == 2) dosFolder += '\\';  // the root of a drive, `C:\`
  std::filesystem::path found;
  // The order matters: ResolveExisting looks the bare name up from the folder ChangeDir entered,
  // and SameFile needs the `found` it filled in. Only the copy `view` changes folder, so the
  // caller's current directory stays as it was.
  if (view.ChangeDir(dosFolder) != dos_error::kNone ||
      view.ResolveExisting(UpCaseBytes(*name), found) != dos_error::kNone ||
      !SameFile(fileSystem.Host(), found, place)) {
    return About(place, "the file's name, typed at the load prompt, does not lead to this file");
  }
  start.ProgramPath = std::move(*path);
  start.Folder = folder;
  // Keeps the name in its own case; the upper-case form served only the lookup.
  start.FontName = *name;
  return start;
}

}  // namespace kaldir
