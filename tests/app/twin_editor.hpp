#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_harness.hpp"
#include "app/load_save.hpp"
#include "app/load_save_fixture.hpp"
#include "app/main_screen.hpp"
#include "dos/program_halt.hpp"
#include "host/memory_file_system.hpp"
#include "main/machine.hpp"

namespace kaldir::testing {

enum class Command { Load, Save };

// The editor at its main loop over the in-memory twin of the host: drive C: shows /c, and the
// program lives in C:\KALDIR, its current directory. A test can give it a fresh host between
// cases; the machine, its screen and the font it holds go on.
class TwinEditor {
 public:
  TwinEditor() {
    FreshHost();
    machine_ = std::make_unique<Machine>(fileSystem_, Keys, console_, "C:\\KALDIR\\KALDIR.EXE");
    EditorState& state = Ed().State;
    state.BrowseMode = true;
    state.FirstTime = true;
    DrawMainScreen(Ed());
  }

  // An empty host but for the folder /c/KALDIR, made current.
  MemoryFileSystem& FreshHost() {
    host_ = std::make_unique<MemoryFileSystem>();
    host_->AddFolder("/c/KALDIR");
    fileSystem_ = DosFileSystem(*host_);
    fileSystem_.ClearDrives();
    fileSystem_.MapDrive('C', "/c");
    fileSystem_.ChangeDir("KALDIR");
    return *host_;
  }

  Editor& Ed() { return machine_->Ed; }
  MemoryFileSystem& Host() { return *host_; }

  // Types `name` at the command's prompt over what it offers (with no name, takes what it
  // offers), and runs the command; answers whether the command ended the program.
  bool Run(Command command, const std::string& name = {}) {
    if (!name.empty()) {
      const std::size_t offered = command == Command::Load && Ed().State.FontPath.Empty()
                                      ? std::string("ORBALON.FNT").size()
                                      : Ed().State.FontPath.Length();
      for (std::size_t i = 0; i < offered; ++i) Keys.Char(kKeyBackspace);
      Keys.Type(name);
    }
    Keys.Char(kKeyEnter);
    try {
      (command == Command::Load ? LoadFont : SaveFont)(Ed());
    } catch (const ProgramHalt&) {
      return true;
    }
    return false;
  }

  bool StatusShows(const std::string& message, uint8_t colour) const {
    const std::string padded = message + Repeat(30 - message.size(), ' ');
    return CellsShow(machine_->Adapter, 184, 45, padded + Untouched(20), 0, colour);
  }

  std::string ImageBytes() {
    const uint8_t* image = Ed().State.FontImage.Data();
    return {image, image + kFontImageSize};
  }
  void SetImage(const std::string& bytes) {
    std::copy_n(bytes.begin(), kFontImageSize, Ed().State.FontImage.Data());
  }

  QueuedKeys Keys;

 private:
  std::unique_ptr<MemoryFileSystem> host_;
  DosFileSystem fileSystem_;
  MemoryConsole console_;
  std::unique_ptr<Machine> machine_;
};

inline std::string PatternString(std::size_t size, uint8_t seed) {
  const std::vector<uint8_t> bytes = PatternBytes(size, seed);
  return {bytes.begin(), bytes.end()};
}

}  // namespace kaldir::testing
