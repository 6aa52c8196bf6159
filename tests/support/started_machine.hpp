#pragma once

// A machine for many runs of the program on one sandbox. Built to resume, it starts the
// program in full once and keeps what its records hold when the main loop first waits for a
// key; every later run puts them back and resumes the program from that key, so that the
// start-up screen, the most costly part of a short run, is drawn once for all runs.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/editor.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "font/font_image.hpp"
#include "graphics/graph_driver.hpp"
#include "main/machine.hpp"
#include "support/sandbox.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir::fuzz {

// Everything the program's records hold at its first key, apart from the font image's block,
// which a halted run gives back and a resumed one takes anew.
struct RecordsAtFirstKey {
  VgaAdapter Adapter;
  uint8_t VideoMode = 0;
  GraphState Graph;
  DosFileSystem FileSystem;
  std::vector<uint8_t> FontImage;
  GlyphPair Clipboard{};
  GlyphPair EditBuffer{};
  uint8_t CurrentChar = 0;
  bool BrowseMode = false;
  bool FirstTime = false;
  Grid ActiveGrid = Grid::Header;
  Text FontPath;
  Text FontName;
  std::string ProgramDir;
  std::string StartDir;
  uint32_t LoadSaveCount = 0;
  EditHistory<FontStep> FontHistory;
  std::optional<uint8_t> EditingChar;
  EditHistory<BufferStep> EditBufferHistory;
};

class StartedMachine final : public KeySource {
 public:
  enum class Start { EveryRun, Resumed };

  StartedMachine(Sandbox& sandbox, Start start)
      : sandbox_(sandbox),
        start_(start),
        fileSystem_(sandbox.Host()),
        machine_(fileSystem_, *this, console_, "C:\\KALDIR\\KALDIR.EXE") {}
  StartedMachine(const StartedMachine&) = delete;
  StartedMachine& operator=(const StartedMachine&) = delete;

  // Runs the program with keys from `keys` until it ends and returns its exit code. The drives
  // show the sandbox afresh and the console starts empty.
  int Run(KeySource& keys) {
    keys_ = &keys;
    console_ = MemoryConsole{};
    if (!atFirstKey_) {
      sandbox_.MapDrives(fileSystem_);
      return machine_.Run();
    }
    PutBackFirstKey();
    return ResumeProgramAtFirstKey(machine_.Ed);
  }

  Machine& Current() { return machine_; }
  const MemoryConsole& Console() const { return console_; }
  // Whether the runs resume from a kept first key (the first run, which keeps it, does not).
  bool Resumes() const { return atFirstKey_.has_value(); }

  std::optional<KeyPress> NextKey() override {
    if (start_ == Start::Resumed && !atFirstKey_) KeepFirstKey();
    return keys_->NextKey();
  }
  int EndOfKeys() override { return keys_->EndOfKeys(); }

 private:
  void KeepFirstKey() {
    const EditorState& state = machine_.Ed.State;
    RecordsAtFirstKey& kept = atFirstKey_.emplace();
    kept.Adapter = machine_.Adapter;
    kept.VideoMode = machine_.Bios.CurrentMode();
    kept.Graph = machine_.G.State;
    kept.FileSystem = fileSystem_;
    kept.FontImage.assign(state.FontImage.Data(), state.FontImage.Data() + kFontImageSize);
    kept.Clipboard = state.Clipboard;
    kept.EditBuffer = state.EditBuffer;
    kept.CurrentChar = state.CurrentChar;
    kept.BrowseMode = state.BrowseMode;
    kept.FirstTime = state.FirstTime;
    kept.ActiveGrid = state.ActiveGrid;
    kept.FontPath = state.FontPath;
    kept.FontName = state.FontName;
    kept.ProgramDir = state.ProgramDir;
    kept.StartDir = state.StartDir;
    kept.LoadSaveCount = state.LoadSaveCount;
    kept.FontHistory = state.FontHistory;
    kept.EditingChar = state.EditingChar;
    kept.EditBufferHistory = state.EditBufferHistory;
  }

  void PutBackFirstKey() {
    const RecordsAtFirstKey& kept = *atFirstKey_;
    // The mode first, as a mode set resets the adapter; then the adapter as it was.
    if (machine_.Bios.CurrentMode() != kept.VideoMode) {
      BiosRegisters setMode{static_cast<uint16_t>(kept.VideoMode | 0x80)};
      machine_.Bios.Int10(setMode);
    }
    machine_.Adapter = kept.Adapter;
    machine_.G.State = kept.Graph;
    fileSystem_ = kept.FileSystem;
    if (!sandbox_.Host().ChangeDir(fileSystem_.CurrentHostDir())) {
      Breach("the kept current folder is gone: " + fileSystem_.CurrentHostDir().string());
    }
    EditorState& state = machine_.Ed.State;
    state.FontImage = OwnedBlock(machine_.Dos, static_cast<uint16_t>(kFontImageSize));
    std::copy(kept.FontImage.begin(), kept.FontImage.end(), state.FontImage.Data());
    state.Clipboard = kept.Clipboard;
    state.EditBuffer = kept.EditBuffer;
    state.CurrentChar = kept.CurrentChar;
    state.BrowseMode = kept.BrowseMode;
    state.FirstTime = kept.FirstTime;
    state.ActiveGrid = kept.ActiveGrid;
    state.FontPath = kept.FontPath;
    state.FontName = kept.FontName;
    state.ProgramDir = kept.ProgramDir;
    state.StartDir = kept.StartDir;
    state.LoadSaveCount = kept.LoadSaveCount;
    state.FontHistory = kept.FontHistory;
    state.EditingChar = kept.EditingChar;
    state.EditBufferHistory = kept.EditBufferHistory;
  }

  Sandbox& sandbox_;
  Start start_;
  DosFileSystem fileSystem_;
  MemoryConsole console_;
  KeySource* keys_ = nullptr;
  Machine machine_;
  std::optional<RecordsAtFirstKey> atFirstKey_;
};

}  // namespace kaldir::fuzz
