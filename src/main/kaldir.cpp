#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "frontend/key_recorder.hpp"
#include "frontend/recovery_store.hpp"
#include "frontend/sdl_window.hpp"
#include "host/posix_file_system.hpp"
#include "main/font_change_watch.hpp"
#include "main/machine.hpp"
#include "main/recover_command.hpp"
#include "main/recovery_keeper.hpp"
#include "main/script_runner.hpp"
#include "main/start_keys.hpp"
#include "main/window_command_line.hpp"
#include "util/control_escapes.hpp"
#include "util/pc_charset.hpp"

namespace {

// What heads a recording: how to replay it, with the program where this one runs.
std::string RecordingHeading(const kaldir::DosFileSystem& fileSystem,
                             const std::string& programPath) {
  const auto quoted = [](const std::string& pc) { return "'" + kaldir::PcToUtf8(pc) + "'"; };
  return "# Keys of a KALDIR session, one a line. Replay them headless with\n"
         "#   kaldir-script --program " +
         quoted(programPath) + " --cwd " + quoted(fileSystem.GetCurrentDir(0)) + " THIS-FILE\n";
}

// A path as a shell takes it back: as it is when it holds only characters no shell treats
// specially, else in single quotes.
std::string ShellWord(const std::filesystem::path& path) {
  const std::string text = path.string();
  bool plain = !text.empty();
  for (const char ch : text) {
    const bool safe = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') ||
                      std::string_view("/._-+,:@%").find(ch) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (const char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::optional<std::filesystem::path> RecoveryFolder() {
  return kaldir::RecoveryFolderOf(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

}  // namespace

// The editor in a window: `kaldir [--record SCRIPT] [FOLDER | FILE]`. Drive C: shows the host's
// root folder; the program runs as if installed in FOLDER (or FILE's folder, loading FILE at
// start), and the current directory at start is this process's own. Without a display the
// video BIOS answers as a PC without VGA, so the program says it needs a VGA card and ends, as
// it would on such a PC. While the font has changes not saved, a copy of it is kept outside the
// folder (RecoveryKeeper); `kaldir --recover [FOLDER] -o FILE` writes that copy to FILE.
int main(int argc, char** argv) {
  const kaldir::MessageResult<kaldir::WindowCommand> parsed =
      kaldir::ParseWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) {
    std::fputs(kaldir::EscapeControls(kaldir::WindowUsageError(parsed.Error().Message)).c_str(),
               stderr);
    return kaldir::kWindowUsageExit;
  }
  const kaldir::WindowCommand& command = *parsed;
  switch (command.What) {
    case kaldir::WindowCommand::Action::Help:
      std::fputs(kaldir::WindowUsage().c_str(), stdout);
      return 0;
    case kaldir::WindowCommand::Action::Version:
      std::fputs(kaldir::WindowVersion().c_str(), stdout);
      return 0;
    case kaldir::WindowCommand::Action::Recover: {
      kaldir::StdConsole console;
      kaldir::PosixFileSystem host;
      return kaldir::RecoverCopy(host, command.Place, *command.OutputFile, RecoveryFolder(),
                                 console);
    }
    case kaldir::WindowCommand::Action::Run:
      break;
  }

  kaldir::DosFileSystem fileSystem;
  const kaldir::MessageResult<kaldir::WindowStart> start =
      kaldir::WindowStartFor(fileSystem, command.Place);
  if (!start) {
    std::fprintf(stderr, "kaldir: %s\n", kaldir::EscapeControls(start.Error().Message).c_str());
    return kaldir::kWindowUsageExit;
  }
  kaldir::EnterWorkingDir(fileSystem);
  kaldir::StdConsole console;
  std::unique_ptr<kaldir::KeyRecorder> recorder;
  if (command.RecordFile) {
    kaldir::HostResult<std::unique_ptr<kaldir::KeyRecorder>> created =
        kaldir::KeyRecorder::Create(fileSystem.Host(), *command.RecordFile,
                                    RecordingHeading(fileSystem, start->ProgramPath), console);
    if (!created) {
      std::fprintf(stderr, "kaldir: --record %s: %s\n",
                   kaldir::EscapeControls(command.RecordFile->string()).c_str(),
                   created.Error().Message().c_str());
      return kaldir::kWindowUsageExit;
    }
    recorder = std::move(*created);
  }

  // The keys pass from the window through the start keys (a file to load), the recording and
  // the watch on unsaved changes to the program.
  kaldir::MessageResult<std::unique_ptr<kaldir::SdlWindow>> connected =
      kaldir::SdlWindow::Connect("KALDIR");
  std::unique_ptr<kaldir::SdlWindow> window;
  if (connected) {
    window = std::move(*connected);
  } else {
    std::fprintf(stderr, "kaldir: cannot open a window: %s\n", connected.Error().Message.c_str());
  }
  kaldir::NoKeys noKeys;
  kaldir::StartKeys startKeys(
      start->FontName ? kaldir::LoadKeysAtStart(*start->FontName) : std::vector<kaldir::KeyPress>{},
      window ? static_cast<kaldir::KeySource&>(*window) : noKeys);
  if (recorder) recorder->From(startKeys);
  kaldir::FontChangeWatch keys(recorder ? static_cast<kaldir::KeySource&>(*recorder) : startKeys);
  auto machine = std::make_unique<kaldir::Machine>(
      fileSystem, keys, console, start->ProgramPath,
      window ? kaldir::AdapterClass::Vga : kaldir::AdapterClass::None);
  keys.Watch(machine->Ed.State);

  // The copy of unsaved changes, kept for this folder; asked about in a message box at start.
  const std::optional<std::filesystem::path> recoveryFolder = RecoveryFolder();
  const kaldir::HostResult<std::filesystem::path> folder =
      fileSystem.Host().RealPath(start->Folder);
  const std::filesystem::path programFolder = folder ? *folder : start->Folder;
  std::optional<kaldir::RecoveryStore> store;
  if (recoveryFolder) store.emplace(fileSystem.Host(), *recoveryFolder, programFolder);
  kaldir::RecoveryKeeper keeper(
      store ? &*store : nullptr, keys, machine->Ed, console, "kaldir", programFolder,
      [&window,
       &programFolder](const std::filesystem::path& copy) -> std::optional<kaldir::RecoveryChoice> {
        const std::optional<std::size_t> chosen = window->Ask(
            kaldir::RecoveryQuestion(programFolder, copy), kaldir::RecoveryChoiceNames(),
            static_cast<std::size_t>(kaldir::RecoveryChoice::Restore),
            static_cast<std::size_t>(kaldir::RecoveryChoice::Keep));
        if (!chosen) return std::nullopt;
        return static_cast<kaldir::RecoveryChoice>(*chosen);
      });
  if (window) {
    window->Attach(machine->Adapter, machine->Bios, machine->Dos);
    window->SetCloseGuard([&keys] { return keys.FontChanged(); });
    window->SetWaitTask([&keeper] { return keeper.AtKeyWait(std::chrono::steady_clock::now()); });
  } else if (store) {
    // The program cannot run here; say where changes kept from an earlier run are.
    for (const kaldir::RecoveryStore::Listed& copy : store->List()) {
      if (copy.Owned) continue;
      console.WriteError("kaldir: the changes not saved when KALDIR last ran in " +
                         programFolder.string() + " are kept in " + copy.Path.string() +
                         "; kaldir --recover " + ShellWord(programFolder) +
                         " -o FILE writes them to FILE\n");
    }
  }
  const int exitCode = machine->Run();
  if (const std::optional<std::filesystem::path> kept = keeper.Finish()) {
    console.WriteError("kaldir: the changes not saved are kept in " + kept->string() +
                       "; the next kaldir " + ShellWord(programFolder) +
                       " offers to restore them, and kaldir --recover " + ShellWord(programFolder) +
                       " -o FILE writes them to FILE\n");
  }
  return exitCode;
}
