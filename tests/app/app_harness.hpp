#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "main/machine.hpp"
#include "support/key_sequence.hpp"

namespace kaldir::testing {

// Keys queued by a test, handed out from the front; when they run out the program ends with
// exit code 3.
class QueuedKeys final : public KeySource, public KeySequence {
 public:
  std::optional<KeyPress> NextKey() override {
    if (Keys.empty()) return std::nullopt;
    KeyPress key = Keys.front();
    Keys.pop_front();
    return key;
  }
  int EndOfKeys() override {
    RanOut = true;
    return 3;
  }

  bool RanOut = false;
};

// A whole machine with queued keys and a memory console. Drive C: shows `hostRoot` and the
// program lives in C:\KALDIR unless the test says otherwise.
struct AppHarness {
  explicit AppHarness(const std::string& hostRoot = "/",
                      std::string programPath = "C:\\KALDIR\\KALDIR.EXE",
                      AdapterClass adapterClass = AdapterClass::Vga) {
    FileSystem.ClearDrives();
    FileSystem.MapDrive('C', hostRoot);
    MachineUnderTest =
        std::make_unique<Machine>(FileSystem, Keys, Output, std::move(programPath), adapterClass);
  }

  Machine& M() { return *MachineUnderTest; }
  Editor& Ed() { return MachineUnderTest->Ed; }
  // The colour at screen column x of an application row (screen line row - 1).
  uint8_t PixelAtRow(int x, int row) const {
    return MachineUnderTest->Adapter.PixelColour(x, row - 1);
  }

  DosFileSystem FileSystem;
  QueuedKeys Keys;
  MemoryConsole Output;
  std::unique_ptr<Machine> MachineUnderTest;
};

}  // namespace kaldir::testing
