#include <emscripten.h>

#include <memory>

#include "dos/dos_file_system.hpp"
#include "frontend/web_page.hpp"
#include "main/machine.hpp"

// The editor on a web page. The page mounts drive C:'s storage at `driveFolder` and runs the
// program by calling this (again for each Start again); drive C: shows that folder and is the
// program's folder and the current directory at start. The page always answers as a VGA.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_run(const char* driveFolder) {
  kaldir::WebKeys keys;
  kaldir::WebConsole console;
  kaldir::DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', driveFolder);
  auto machine = std::make_unique<kaldir::Machine>(fileSystem, keys, console, "C:\\KALDIR.EXE",
                                                   kaldir::AdapterClass::Vga);
  // The page previews the font as the editor holds it, straight from the editor's memory.
  const kaldir::Machine& running = *machine;
  keys.Attach(machine->Adapter, machine->Bios, machine->Dos, [&running] {
    return static_cast<const uint8_t*>(running.Ed.State.FontImage.Data());
  });
  return machine->Run();
}
