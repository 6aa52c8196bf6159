#include <cstdio>
#include <memory>
#include <string>

#include "app/machine.hpp"
#include "main/script_runner.hpp"
#include "platform/console.hpp"
#include "platform/dos_file_system.hpp"
#include "platform/sdl_window.hpp"

// The editor in a window. Drive C: shows the host's root folder; the program's path and the
// current directory are this process's own.
int main() {
  std::string error;
  std::unique_ptr<kaldir::SdlWindow> window = kaldir::SdlWindow::Open("KALDIR", error);
  if (!window) {
    std::fprintf(stderr, "kaldir: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  kaldir::StdConsole console;
  kaldir::DosFileSystem fileSystem;
  kaldir::EnterWorkingDir(fileSystem);
  auto machine = std::make_unique<kaldir::Machine>(fileSystem, *window, console,
                                                   kaldir::DefaultProgramPath(fileSystem));
  window->Show(machine->Adapter, machine->Bios);
  return machine->Run();
}
