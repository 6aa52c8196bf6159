#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "frontend/sdl_window.hpp"
#include "main/font_change_watch.hpp"
#include "main/machine.hpp"
#include "main/script_runner.hpp"
#include "main/window_command_line.hpp"

// The editor in a window: `kaldir [FOLDER]`. Drive C: shows the host's root folder; the
// program runs as if installed in FOLDER, and the current directory at start is this process's
// own. Without a display the video BIOS answers as a PC without VGA, so the program says it
// needs a VGA card and ends, as it would on such a PC.
int main(int argc, char** argv) {
  const kaldir::WindowCommand command =
      kaldir::ParseWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.What) {
    case kaldir::WindowCommand::Action::Help:
      std::fputs(kaldir::WindowUsage().c_str(), stdout);
      return 0;
    case kaldir::WindowCommand::Action::Version:
      std::fputs(kaldir::WindowVersion().c_str(), stdout);
      return 0;
    case kaldir::WindowCommand::Action::UsageError:
      std::fprintf(stderr, "kaldir: %s\n%s", command.Error.c_str(), kaldir::WindowUsage().c_str());
      return kaldir::kWindowUsageExit;
    case kaldir::WindowCommand::Action::Run:
      break;
  }

  kaldir::DosFileSystem fileSystem;
  std::string error;
  const std::optional<std::string> programPath =
      kaldir::ProgramPathInFolder(fileSystem, command.Folder, error);
  if (!programPath) {
    std::fprintf(stderr, "kaldir: %s\n", error.c_str());
    return kaldir::kWindowUsageExit;
  }

  std::unique_ptr<kaldir::SdlWindow> window = kaldir::SdlWindow::Connect("KALDIR", error);
  kaldir::NoKeys noKeys;
  kaldir::StdConsole console;
  kaldir::EnterWorkingDir(fileSystem);
  kaldir::FontChangeWatch keys(window ? static_cast<kaldir::KeySource&>(*window) : noKeys);
  auto machine = std::make_unique<kaldir::Machine>(
      fileSystem, keys, console, *programPath,
      window ? kaldir::AdapterClass::Vga : kaldir::AdapterClass::None);
  keys.Watch(machine->Ed.State);
  if (window) {
    window->Attach(machine->Adapter, machine->Bios, machine->Dos);
    window->SetCloseGuard([&keys] { return keys.FontChanged(); });
  } else {
    std::fprintf(stderr, "kaldir: no display: %s\n", error.c_str());
  }
  return machine->Run();
}
