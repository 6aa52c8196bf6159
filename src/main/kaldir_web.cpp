#include <emscripten.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dos/dos_file_system.hpp"
#include "frontend/recovery_store.hpp"
#include "frontend/web_page.hpp"
#include "main/font_change_watch.hpp"
#include "main/machine.hpp"
#include "main/recovery_keeper.hpp"

namespace {

// What the page asks about a copy of unsaved changes found in the browser's storage.
constexpr const char* kWebQuestion =
    "KALDIR kept the changes to the font that were not saved when it last ran in this "
    "browser.\n\n"
    "Restore: the font comes back as one change, which Ctrl+Z takes back; it is not saved until "
    "you save it.\n"
    "Keep for later: the copy stays in the browser's storage.\n"
    "Discard: the copy is removed.";

}  // namespace

// The editor on a web page. The page mounts drive C:'s storage at `driveFolder` and the
// storage of the copies of unsaved changes at `stateFolder`, and runs the program by calling
// this (again for each Start again); drive C: shows that folder and is the program's folder
// and the current directory at start. The page always answers as a VGA. While the font has
// changes not saved, a copy of it is kept in `stateFolder` as the window program keeps one
// (RecoveryKeeper), and the next run asks about it in a dialog of the page.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_run(const char* driveFolder,
                                                   const char* stateFolder) {
  kaldir::WebKeys keys;
  kaldir::WebConsole console;
  kaldir::DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', driveFolder);
  kaldir::FontChangeWatch watch(keys);
  auto machine = std::make_unique<kaldir::Machine>(fileSystem, watch, console, "C:\\KALDIR.EXE",
                                                   kaldir::AdapterClass::Vga);
  watch.Watch(machine->Ed.State);
  // The page previews the font as the editor holds it, straight from the editor's memory.
  const kaldir::Machine& running = *machine;
  keys.Attach(machine->Adapter, machine->Bios, machine->Dos, [&running] {
    return static_cast<const uint8_t*>(running.Ed.State.FontImage.Data());
  });

  kaldir::RecoveryStore store(fileSystem.Host(), stateFolder, driveFolder);
  kaldir::RecoveryKeeper keeper(
      &store, watch, machine->Ed, console, "KALDIR", driveFolder,
      [&keys](const std::filesystem::path&) -> std::optional<kaldir::RecoveryChoice> {
        const std::optional<std::size_t> chosen =
            keys.Ask(kWebQuestion, kaldir::RecoveryChoiceNames(),
                     static_cast<std::size_t>(kaldir::RecoveryChoice::Restore),
                     static_cast<std::size_t>(kaldir::RecoveryChoice::Keep));
        if (!chosen) return std::nullopt;
        return static_cast<kaldir::RecoveryChoice>(*chosen);
      });
  // Only the tab that stores drive C: keeps a copy (another tab's would never be stored) and
  // asks about one found.
  keys.SetWaitTask(
      [&keys, &keeper]() -> std::optional<std::chrono::steady_clock::time_point> {
        if (!keys.StoresDrive()) return std::nullopt;
        return keeper.AtKeyWait(std::chrono::steady_clock::now());
      },
      [&keys, &keeper, &watch] {
        return keys.StoresDrive() ? keeper.Unsaved() : watch.FontChanged();
      });
  const int exitCode = machine->Run();
  if (keeper.Finish()) {
    console.WriteError(
        "The changes not saved are kept in this browser: Start again, or the page's next visit, "
        "offers to restore them.\n");
  }
  return exitCode;
}
