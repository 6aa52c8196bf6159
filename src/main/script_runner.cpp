#include "main/script_runner.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "frontend/gif_writer.hpp"
#include "frontend/key_script.hpp"
#include "frontend/recovery_store.hpp"
#include "frontend/script_stream.hpp"
#include "host/png_writer.hpp"
#include "host/whole_transfer.hpp"
#include "main/font_change_watch.hpp"
#include "main/machine.hpp"
#include "main/recovery_keeper.hpp"
#include "util/pc_charset.hpp"
#include "vga/frame_conversion.hpp"

namespace kaldir {

namespace {

constexpr std::string_view kUsage =
    "usage: kaldir-script [--drive LETTER=HOSTDIR]... [--program DOSPATH] [--cwd DOSPATH]\n"
    "                     [--adapter vga|ega|none] [--recovery DIR] SCRIPT\n"
    "Runs KALDIR without a window, taking its keys from SCRIPT (- for standard input).\n"
    "  --drive C=/tmp/x  shows a host folder as a drive (repeatable; default C: = /)\n"
    "  --program PATH    what the program is told its own DOS path is\n"
    "  --cwd PATH        the DOS current directory at start\n"
    "  --adapter KIND    the video adapter the BIOS answers as (default vga)\n"
    "  --recovery DIR    keep a copy of changes not saved in DIR, as kaldir does in\n"
    "                    ~/.local/state/kaldir (default: none)\n"
    "Exit code: the program's; 2 for bad usage or a script error; 3 when the script runs out\n"
    "of keys while the program waits for one; 4 when a picture (shot:, dump:, record:) cannot\n"
    "be written.\n";

// The standard VGA default palette of the 16-colour modes, as 0xAARRGGBB.
constexpr std::array<uint32_t, 16> kVgaDefaultPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

struct RunnerOptions {
  struct DriveMapping {
    char Letter = 'C';
    std::filesystem::path HostFolder;
  };
  std::vector<DriveMapping> Drives;
  std::optional<std::string> ProgramPath;  // PC character set
  std::optional<std::string> WorkingDir;   // PC character set
  AdapterClass Adapter = AdapterClass::Vga;
  std::optional<std::filesystem::path> RecoveryFolder;
  std::string Script;
  bool Help = false;
};

// Parses the command line; the reason on bad usage.
MessageResult<RunnerOptions> ParseOptions(const std::vector<std::string>& args) {
  RunnerOptions options;
  bool haveScript = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      return options;
    }
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (haveScript) {
        return MessageError{"more than one SCRIPT given"};
      }
      options.Script = arg;
      haveScript = true;
      continue;
    }
    std::string value;
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    } else if (arg == "--drive" || arg == "--program" || arg == "--cwd" || arg == "--adapter" ||
               arg == "--recovery") {
      if (i + 1 == args.size()) {
        return MessageError{arg + " needs a value"};
      }
      value = args[++i];
    }
    if (arg == "--drive") {
      const std::size_t split = value.find('=');
      const char letter = split == 1 ? value[0] : '\0';
      const bool letterOk = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
      if (!letterOk || value.size() < 3) {
        return MessageError{"--drive wants LETTER=HOSTDIR, not \"" + value + "\""};
      }
      std::filesystem::path folder = value.substr(2);
      std::error_code code;
      if (!std::filesystem::is_directory(folder, code)) {
        return MessageError{"--drive " + value + ": no such folder"};
      }
      options.Drives.push_back({letter, std::filesystem::absolute(folder, code)});
    } else if (arg == "--program" || arg == "--cwd") {
      std::optional<std::string> pc = Utf8ToPc(value);
      if (!pc || pc->empty()) {
        return MessageError{arg + " \"" + value + "\" is not a path in the PC character set"};
      }
      (arg == "--program" ? options.ProgramPath : options.WorkingDir) = std::move(*pc);
    } else if (arg == "--recovery") {
      std::error_code code;
      if (value.empty() || !std::filesystem::is_directory(value, code)) {
        return MessageError{"--recovery " + value + ": no such folder"};
      }
      options.RecoveryFolder = std::filesystem::absolute(value, code);
    } else if (arg == "--adapter") {
      if (value == "vga") {
        options.Adapter = AdapterClass::Vga;
      } else if (value == "ega") {
        options.Adapter = AdapterClass::EgaOnly;
      } else if (value == "none") {
        options.Adapter = AdapterClass::None;
      } else {
        return MessageError{"--adapter wants vga, ega or none, not \"" + value + "\""};
      }
    } else {
      return MessageError{"unknown option " + args[i]};
    }
  }
  if (!haveScript) {
    return MessageError{"no SCRIPT given"};
  }
  return options;
}

// Gives the picture the script's shot: and dump: items save. While the screen is in graphics
// mode that is the planes as they are. In text mode it is the picture the program left on the
// screen when it last left graphics mode, or black when it never entered it: the planes are
// copied once, as the mode set that leaves graphics mode begins, so a run costs nothing for
// pictures that may follow it.
class ScreenRecorder {
 public:
  ScreenRecorder(HostFileSystem& host, const VgaAdapter& adapter, VideoBios& bios)
      : host_(host),
        adapter_(adapter),
        bios_(bios),
        copy_(std::make_unique<VgaAdapter>()),
        frame_(kFramePixels, 0) {
    bios.SetModeLeaveListener([this](uint8_t from, uint8_t to) {
      if (from == kPlanarMode && to != kPlanarMode) copy_->CopyMemoryFrom(adapter_, kScreenBytes);
    });
  }

  // The picture as colour indices, for as long as the next call.
  const std::vector<uint8_t>& Picture() {
    const bool live = bios_.InGraphicsMode();
    PlanesToIndices(live ? adapter_ : *copy_, std::span<uint8_t, kFramePixels>(frame_));
    pictureChange_ = live ? adapter_.ChangeCount() : kNoChangeCount;
    return frame_;
  }

  // A recording's frame at a key wait: the picture, or one more step of the last frame when
  // nothing has changed display memory since it was taken.
  MessageStatus KeyWait() {
    if (!gif_) return Done{};
    if (bios_.InGraphicsMode() && pictureChange_ == adapter_.ChangeCount()) {
      gif_->Repeat();
      return Done{};
    }
    return AddFrame();
  }

  // Adds the picture to the recording; a recording that fails, reported once, is dropped.
  MessageStatus AddFrame() {
    if (const HostStatus added = gif_->AddFrame(Picture()); !added) {
      MessageError error = CannotWrite(gif_->Path(), added.Error());
      gif_.reset();
      return error;
    }
    return Done{};
  }

  // Ends the recording under way, if any.
  MessageStatus StopRecording() {
    if (!gif_) return Done{};
    const HostStatus finished = gif_->Finish();
    const std::filesystem::path path = gif_->Path();
    gif_.reset();
    if (!finished) return CannotWrite(path, finished.Error());
    return Done{};
  }

  // Carries out a picture item.
  MessageStatus Save(const ScriptItem& item) {
    if (item.Kind == ScriptItemKind::Record || item.Kind == ScriptItemKind::Stop) {
      if (MessageStatus stopped = StopRecording(); !stopped) return stopped;
      if (item.Kind == ScriptItemKind::Stop) return Done{};
      HostResult<std::unique_ptr<GifWriter>> gif =
          GifWriter::Create(host_, item.File, kFrameWidth, kFrameHeight, kVgaDefaultPalette);
      if (!gif) return CannotWrite(item.File, gif.Error());
      gif_ = std::move(*gif);
      return AddFrame();
    }
    const std::vector<uint8_t>& picture = Picture();
    const HostStatus written = item.Kind == ScriptItemKind::Shot
                                   ? WriteIndexedPng(host_, item.File, kFrameWidth, kFrameHeight,
                                                     picture, kVgaDefaultPalette)
                                   : WriteWholeFile(host_, item.File, picture);
    if (!written) return CannotWrite(item.File, written.Error());
    return Done{};
  }

 private:
  static constexpr std::size_t kScreenBytes = kFramePixels / 8;

  // The message for a picture file that could not be written: "cannot write FILE: reason".
  static MessageError CannotWrite(const std::filesystem::path& file, const HostError& error) {
    return MessageError{"cannot write " + file.string() + ": " + error.Message()};
  }

  static constexpr uint64_t kNoChangeCount = ~uint64_t{0};

  HostFileSystem& host_;
  const VgaAdapter& adapter_;
  const VideoBios& bios_;
  std::unique_ptr<VgaAdapter> copy_;  // only its planes are used
  std::unique_ptr<GifWriter> gif_;
  uint64_t pictureChange_ = kNoChangeCount;  // the change count of the planes frame_ shows
  std::vector<uint8_t> frame_;
};

// Why a DOS path names no folder to enter, from the code ChangeDir gave.
std::string WhyNoFolder(const std::string& dosPath, uint16_t code) {
  if (code == dos_error::kInvalidDrive) {
    return "drive " + PcToUtf8(dosPath.substr(0, 2)) + " is not mapped (use --drive)";
  }
  if (code == dos_error::kPathNotFound || code == dos_error::kFileNotFound) {
    return "no such folder";
  }
  return "DOS error " + std::to_string(code);
}

// The folder part of a program's DOS path, as the program takes it: up to its last backslash.
std::string ProgramFolderOf(const std::string& programPath) {
  const std::size_t lastBackslash = programPath.rfind('\\');
  return lastBackslash == std::string::npos ? std::string() : programPath.substr(0, lastBackslash);
}

// Puts the process back into the working directory it had, whatever the program changed.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() { saved_ = std::filesystem::current_path(code_); }
  ~WorkingDirectoryGuard() {
    if (!code_) std::filesystem::current_path(saved_, code_);
  }
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  std::filesystem::path saved_;
  std::error_code code_;
};

// The host folder the program runs in, by its DOS path: where the window program would keep the
// copies of its unsaved changes for. The current directory when the path leads nowhere.
std::filesystem::path ProgramHostFolder(DosFileSystem& fileSystem, const std::string& programPath) {
  std::string dosFolder = programPath.substr(0, programPath.rfind('\\'));
  if (dosFolder.size() == 2 && dosFolder[1] == ':') dosFolder += '\\';
  std::filesystem::path folder;
  if (fileSystem.ResolveExisting(dosFolder, folder) != dos_error::kNone) {
    folder = fileSystem.CurrentHostDir();
  }
  const HostResult<std::filesystem::path> real = fileSystem.Host().RealPath(folder);
  return real ? *real : folder;
}

static_assert(ScriptKeySource::kOutOfKeysExit == kRunnerOutOfKeysExit);
static_assert(ScriptKeySource::kScreenSaveFailedExit == kRunnerPictureFailExit);
static_assert(ScriptKeySource::kScriptErrorExit == kRunnerUsageExit);

}  // namespace

std::string DefaultProgramPath(const DosFileSystem& fileSystem) {
  if (std::optional<std::string> dos = RunningProgramDosPath(fileSystem)) return *dos;
  std::error_code code;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", code);
  std::optional<std::string> name = Utf8ToPc(executable.filename().string());
  if (!name || name->empty()) name = "KALDIR.EXE";
  return std::string(1, fileSystem.CurrentDrive()) + ":\\" + *name;
}

void EnterWorkingDir(DosFileSystem& fileSystem) {
  if (std::optional<std::string> dir = WorkingDirDosPath(fileSystem)) fileSystem.ChangeDir(*dir);
}

int RunScriptRunner(const std::vector<std::string>& args, Console& console,
                    ScriptStream& standardInput) {
  const MessageResult<RunnerOptions> parsed = ParseOptions(args);
  if (!parsed) {
    console.WriteError("kaldir-script: " + parsed.Error().Message + "\n" + std::string(kUsage));
    return kRunnerUsageExit;
  }
  const RunnerOptions& options = *parsed;
  if (options.Help) {
    console.Write(kUsage);
    return 0;
  }

  const std::string scriptName = options.Script == "-" ? "<stdin>" : options.Script;
  std::unique_ptr<ScriptStream> scriptFile;
  if (options.Script != "-") {
    HostResult<std::unique_ptr<FdScriptStream>> opened = FdScriptStream::Open(options.Script);
    if (!opened) {
      console.WriteError(
          "kaldir-script: " + CannotReadScript(scriptName, opened.Error().Message()) + "\n");
      return kRunnerUsageExit;
    }
    scriptFile = std::move(*opened);
  }
  ScriptStream& scriptStream = scriptFile ? *scriptFile : standardInput;
  // A script that can be read twice is checked whole before the program starts, keeping
  // nothing of it; any other is checked as it is read.
  if (scriptStream.CanRewind()) {
    ScriptReader check(scriptStream);
    while (check.Next()) {
    }
    const HostStatus rewound = check.Failed() ? Success() : scriptStream.Rewind();
    if (check.ReadFailed() || !rewound) {
      console.WriteError(
          "kaldir-script: " +
          CannotReadScript(scriptName, check.Failed() ? check.Error() : rewound.Error().Message()) +
          "\n");
      return kRunnerUsageExit;
    }
    if (check.Failed()) {
      console.WriteError("kaldir-script: " + scriptName + ":" + std::to_string(check.ErrorLine()) +
                         ": " + check.Error() + "\n");
      return kRunnerUsageExit;
    }
  }
  // The program moves the working directory, so picture files are placed from where the
  // runner was started.
  std::error_code startCode;
  const std::filesystem::path startDir = std::filesystem::current_path(startCode);

  DosFileSystem fileSystem;
  if (!options.Drives.empty()) {
    fileSystem.ClearDrives();
    for (const RunnerOptions::DriveMapping& drive : options.Drives) {
      fileSystem.MapDrive(drive.Letter, drive.HostFolder);
    }
  }
  if (options.WorkingDir) {
    const uint16_t code = fileSystem.ChangeDir(*options.WorkingDir);
    if (code != dos_error::kNone) {
      console.WriteError("kaldir-script: --cwd " + PcToUtf8(*options.WorkingDir) +
                         ": cannot change there: " + WhyNoFolder(*options.WorkingDir, code) + "\n" +
                         std::string(kUsage));
      return kRunnerUsageExit;
    }
  } else {
    EnterWorkingDir(fileSystem);
  }
  if (options.ProgramPath) {
    // The program starts in its own folder: one that cannot be entered would end it at once.
    const std::string folder = ProgramFolderOf(*options.ProgramPath);
    DosFileSystem probe = fileSystem;
    if (const uint16_t code = folder.empty() ? dos_error::kNone : probe.ChangeDir(folder);
        code != dos_error::kNone) {
      console.WriteError("kaldir-script: --program " + PcToUtf8(*options.ProgramPath) +
                         ": its folder " + PcToUtf8(folder) + " cannot be entered: " +
                         WhyNoFolder(folder, code) + "\n" + std::string(kUsage));
      return kRunnerUsageExit;
    }
  }
  const std::string programPath =
      options.ProgramPath ? *options.ProgramPath : DefaultProgramPath(fileSystem);

  WorkingDirectoryGuard workingDirectory;
  ScriptReader reader(scriptStream);
  ScriptKeySource keys(reader, scriptName, console);
  // With --recovery the keys pass a watch on unsaved changes, whose copy the keeper keeps.
  FontChangeWatch watch(keys);
  KeySource& programKeys = options.RecoveryFolder ? static_cast<KeySource&>(watch) : keys;
  auto machine =
      std::make_unique<Machine>(fileSystem, programKeys, console, programPath, options.Adapter);
  std::optional<RecoveryStore> store;
  std::optional<RecoveryKeeper> keeper;
  if (options.RecoveryFolder) {
    watch.Watch(machine->Ed.State);
    const std::filesystem::path folder = ProgramHostFolder(fileSystem, programPath);
    store.emplace(fileSystem.Host(), *options.RecoveryFolder, folder);
    keeper.emplace(&*store, watch, machine->Ed, console, "kaldir-script", folder, nullptr);
  }
  ScreenRecorder recorder(fileSystem.Host(), machine->Adapter, machine->Bios);
  keys.SetScreenSaver([&](const ScriptItem& item) {
    if (startCode || std::filesystem::path(item.File).is_absolute()) return recorder.Save(item);
    ScriptItem placed = item;
    placed.File = (startDir / item.File).string();
    return recorder.Save(placed);
  });

  keys.SetKeyWaitHook([&recorder, &keeper] {
    if (keeper) keeper->AtKeyWait(RecoveryKeeper::Clock::now());
    return recorder.KeyWait();
  });

  const int exitCode = keys.Finish(machine->Run());
  if (keeper) {
    if (const std::optional<std::filesystem::path> kept = keeper->Finish()) {
      console.WriteError("kaldir-script: the changes not saved are kept in " + kept->string() +
                         "\n");
    }
  }
  if (const MessageStatus stopped = recorder.StopRecording(); !stopped) {
    console.WriteError("kaldir-script: " + scriptName + ": " + stopped.Error().Message + "\n");
    return kRunnerPictureFailExit;
  }
  return exitCode;
}

int RunScriptRunner(const std::vector<std::string>& args, Console& console,
                    std::istream& standardInput) {
  IstreamScriptStream stream(standardInput);
  return RunScriptRunner(args, console, stream);
}

}  // namespace kaldir
