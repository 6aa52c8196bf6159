#include <cstdio>
#include <memory>
#include <string>

#include "main/machine.hpp"
#include "main/script_runner.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "frontend/sdl_window.hpp"

// The editor in a window. Drive C: shows the host's root folder; the program's path and the
// current directory are this process's own. Without a display the video BIOS answers as a PC
// without VGA, so the program says it needs a VGA card and ends, as it would on such a PC.
int main() {
  std::string error;
  std::unique_ptr<kaldir::SdlWindow> window = kaldir::SdlWindow::Connect("KALDIR", error);
  kaldir::NoKeys noKeys;
  kaldir::StdConsole console;
  kaldir::DosFileSystem fileSystem;
  kaldir::EnterWorkingDir(fileSystem);
  kaldir::KeySource& keys = window ? static_cast<kaldir::KeySource&>(*window) : noKeys;
  auto machine = std::make_unique<kaldir::Machine>(
      fileSystem, keys, console, kaldir::DefaultProgramPath(fileSystem),
      window ? kaldir::AdapterClass::Vga : kaldir::AdapterClass::None);
  if (window) {
    window->Attach(machine->Adapter, machine->Bios, machine->Dos);
  } else {
    std::fprintf(stderr, "kaldir: no display: %s\n", error.c_str());
  }
  return machine->Run();
}
