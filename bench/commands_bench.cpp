// What each editor command costs through the real drawing path (library, VGA driver, emulated
// adapter), next to a reference floor: the same main screen drawn straight into a plain 8-bit
// frame buffer, timed side by side with the command. Every benchmark reports its cost as a ratio
// to that floor ("x_floor") and as a percentage of one 60 Hz frame of 16.7 ms ("frame_pct").
// The "inked" variants first load a font made from the code page 865 console fonts, so that
// the views draw real glyphs. The commands that change the font come three times: as the program
// runs them, keeping each change for undo ("undo"); with both histories of undo bounded to no
// steps, so that nothing is kept ("no_undo"); and as the window program runs them, keeping undo
// and the recovery copy of the unsaved font at every key wait ("undo_copy", the copy written on
// the real disk in the temporary folder, at most once a second). BM_RecoveryCopyWrite times
// one such write on its own.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/editor.hpp"
#include "app/main_loop.hpp"
#include "convert/font_tool.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "font/font_image.hpp"
#include "frontend/recovery_store.hpp"
#include "host/posix_file_system.hpp"
#include "main/font_change_watch.hpp"
#include "main/machine.hpp"
#include "main/recovery_keeper.hpp"
#include "plain_screen.hpp"

namespace kaldir::bench {
namespace {

namespace fs = std::filesystem;

// The console fonts an inked font file is made of: the 8 x 8 font for the Header font, the
// 8 x 16 font for the Text font.
constexpr const char* kHeaderSource = "/usr/share/consolefonts/cp865-8x8.psf.gz";
constexpr const char* kTextSource = "/usr/share/consolefonts/cp865-8x16.psf.gz";

enum class FontFile { Patterned, Inked };
enum class Undo { Kept, Off, KeptWithCopy };

// A folder for the program: C:\KALDIR holds it and a font file, ORBALON.FNT: either bytes in a
// pattern, or the code page 865 console fonts imported by kaldir-font's own code.
class ProgramFolder {
 public:
  explicit ProgramFolder(FontFile kind = FontFile::Patterned) {
    std::string pattern = (fs::temp_directory_path() / "kaldir-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
    fs::create_directories(Path / "KALDIR");
    const fs::path fontFile = Path / "KALDIR" / "ORBALON.FNT";
    if (kind == FontFile::Inked) {
      Ready = MakeInkedFont(fontFile.string());
      return;
    }
    std::vector<char> font(kFontImageSize);
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 13 + (i >> 9));
    std::ofstream(fontFile, std::ios::binary).write(font.data(), font.size());
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::current_path(startDir_, ec);
    fs::remove_all(Path, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  fs::path Path;
  bool Ready = true;

 private:
  static bool MakeInkedFont(const std::string& fontFile) {
    std::ostringstream out;
    std::ostringstream err;
    PosixFileSystem host;
    const std::vector<std::vector<std::string>> runs = {
        {"new", fontFile},
        {"import", fontFile, "--from", kHeaderSource, "--font", "header"},
        {"import", fontFile, "--from", kTextSource, "--font", "text"}};
    for (const std::vector<std::string>& args : runs) {
      if (RunFontTool(host, args, out, err) != 0) return false;
    }
    return true;
  }

  fs::path startDir_ = fs::current_path();
};

// Resident memory of the process in KiB.
double ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Keys for a whole run of the program: the prelude that brings it where the command is, then
// one round of the command's keys per benchmark iteration; the run ends with the benchmark. A
// round is timed from the moment its first key is handed over until the program asks for the
// next round's first key; the floor is drawn between rounds.
class BenchKeys final : public KeySource {
 public:
  BenchKeys(benchmark::State& state, std::vector<KeyPress> prelude, std::vector<KeyPress> round)
      : state_(state), prelude_(std::move(prelude)), round_(std::move(round)) {}

  // Work done at every key wait, as the window does it; timed with the round it ends.
  void AtEachWait(std::function<void()> work) { atWait_ = std::move(work); }

  std::optional<KeyPress> NextKey() override {
    if (atWait_) atWait_();
    if (next_ < prelude_.size()) return prelude_[next_++];
    if (done_) return std::nullopt;
    if (inRound_ == 0) {
      if (started_) Clock.StopOperation();
      if (!state_.KeepRunning()) {
        done_ = true;
        return std::nullopt;
      }
      if (!started_) ResidentAtStart = ResidentKib();
      started_ = true;
      Clock.StartOperation();
    }
    const KeyPress key = round_[inRound_];
    inRound_ = (inRound_ + 1) % round_.size();
    return key;
  }
  int EndOfKeys() override { return 0; }

  SideBySide Clock;
  double ResidentAtStart = 0;

 private:
  benchmark::State& state_;
  std::vector<KeyPress> prelude_;
  std::vector<KeyPress> round_;
  std::function<void()> atWait_;
  std::size_t next_ = 0;
  std::size_t inRound_ = 0;
  bool started_ = false;
  bool done_ = false;
};

KeyPress Char(char ch) { return KeyPress{static_cast<uint8_t>(ch), 0}; }
constexpr KeyPress kRight{0, scan::kRight};
constexpr KeyPress kLeft{0, scan::kLeft};
constexpr KeyPress kBackspace{key::kBackspace, 0};
constexpr KeyPress kEnter{key::kEnter, 0};

std::vector<KeyPress> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (const char ch : text) keys.push_back(Char(ch));
  return keys;
}

// Runs the program through the command's rounds; with an inked font, L and Enter load it first.
// With Undo::Off the histories of undo keep nothing. The program's folder also holds A.FNT and
// B.FNT, two fonts that differ in every byte.
void RunCommand(benchmark::State& state, std::vector<KeyPress> prelude,
                const std::vector<KeyPress>& round, FontFile font = FontFile::Patterned,
                Undo undo = Undo::Kept) {
  ProgramFolder folder(font);
  if (!folder.Ready) {
    state.SkipWithError("the code page 865 console fonts (package console-data) are missing");
    return;
  }
  std::ofstream(folder.Path / "KALDIR" / "A.FNT", std::ios::binary)
      << std::string(kFontImageSize, '\x55');
  std::ofstream(folder.Path / "KALDIR" / "B.FNT", std::ios::binary)
      << std::string(kFontImageSize, '\xAA');
  if (font == FontFile::Inked) prelude.insert(prelude.begin(), {Char('l'), kEnter});
  DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', folder.Path);
  BenchKeys keys(state, prelude, round);
  // With the copy, the keys pass the watch on unsaved changes, as in the window program.
  FontChangeWatch watch(keys);
  KeySource& programKeys =
      undo == Undo::KeptWithCopy ? static_cast<KeySource&>(watch) : static_cast<KeySource&>(keys);
  MemoryConsole console;
  const auto machine =
      std::make_unique<Machine>(fileSystem, programKeys, console, "C:\\KALDIR\\KALDIR.EXE");
  watch.Watch(machine->Ed.State);
  if (undo == Undo::Off) {
    machine->Ed.State.FontHistory = EditHistory<FontStep>(0, 0);
    machine->Ed.State.EditBufferHistory = EditHistory<BufferStep>(0, 0);
  }
  PosixFileSystem host;
  RecoveryStore store(host, folder.Path / "state" / "kaldir", folder.Path / "KALDIR");
  RecoveryKeeper keeper(&store, watch, machine->Ed, console, "bench", folder.Path / "KALDIR",
                        nullptr);
  if (undo == Undo::KeptWithCopy) {
    keys.AtEachWait([&keeper] { keeper.AtKeyWait(RecoveryKeeper::Clock::now()); });
  }
  machine->Run();
  keeper.Finish();
  keys.Clock.Report(state);
  // How far the process grew from the first round to the end of the run.
  state.counters["rss_growth_kib"] = ResidentKib() - keys.ResidentAtStart;
  // What the video BIOS keeps of the run's requests: nothing, unless a test asks for it.
  state.counters["bios_log_bytes"] =
      static_cast<double>(machine->Bios.Requests().capacity() * sizeof(BiosRegisters));
}

void BM_PlainFrameBufferFloor(benchmark::State& state) {
  PlainScreen screen;
  const auto start = BenchClock::now();
  for (auto _ : state) {
    DrawPlainMainScreen(screen);
    benchmark::DoNotOptimize(screen.Pixels.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> spent = BenchClock::now() - start;
  const double perDrawing =
      spent.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["frame_pct"] = 100.0 * perDrawing / kFrameSeconds;
}
BENCHMARK(BM_PlainFrameBufferFloor);

void BM_DrawMainScreen(benchmark::State& state) {
  ProgramFolder folder;
  DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', folder.Path);
  BenchKeys keys(state, {}, {});
  MemoryConsole console;
  const auto machine =
      std::make_unique<Machine>(fileSystem, keys, console, "C:\\KALDIR\\KALDIR.EXE");
  Editor& editor = machine->Ed;
  editor.State.BrowseMode = true;
  editor.State.FirstTime = true;
  DrawMainScreen(editor);

  // The floor must show exactly what the program shows, or the ratio means nothing.
  PlainScreen floor;
  DrawPlainMainScreen(floor);
  for (int line = 0; line < kHeight; ++line) {
    for (int x = 0; x < kWidth; ++x) {
      if (machine->Adapter.PixelColour(x, line) != floor.Pixels[line * kWidth + x]) {
        state.SkipWithError("the plain frame buffer does not show the main screen");
        return;
      }
    }
  }
  SideBySide clock;
  for (auto _ : state) {
    clock.StartOperation();
    DrawMainScreen(editor);
    clock.StopOperation();
  }
  clock.Report(state);
}
BENCHMARK(BM_DrawMainScreen);

void BM_ArrowMoveBrowseOn(benchmark::State& state, FontFile font) {
  RunCommand(state, {}, {kRight}, font);
}
BENCHMARK_CAPTURE(BM_ArrowMoveBrowseOn, patterned, FontFile::Patterned);
BENCHMARK_CAPTURE(BM_ArrowMoveBrowseOn, inked, FontFile::Inked);

void BM_ArrowMoveBrowseOff(benchmark::State& state, FontFile font) {
  RunCommand(state, {Char('b')}, {kRight}, font);
}
BENCHMARK_CAPTURE(BM_ArrowMoveBrowseOff, patterned, FontFile::Patterned);
BENCHMARK_CAPTURE(BM_ArrowMoveBrowseOff, inked, FontFile::Inked);

void BM_GlyphEditorToggle(benchmark::State& state, Undo undo) {
  RunCommand(state, {Char('e')}, {Char(' ')}, FontFile::Patterned, undo);
}
BENCHMARK_CAPTURE(BM_GlyphEditorToggle, undo, Undo::Kept);
BENCHMARK_CAPTURE(BM_GlyphEditorToggle, no_undo, Undo::Off);
BENCHMARK_CAPTURE(BM_GlyphEditorToggle, undo_copy, Undo::KeptWithCopy);

// E, a toggle and Enter: an edit accepted, one step of each history.
void BM_ToggleAndAccept(benchmark::State& state, Undo undo) {
  RunCommand(state, {}, {Char('e'), Char(' '), kEnter}, FontFile::Patterned, undo);
}
BENCHMARK_CAPTURE(BM_ToggleAndAccept, undo, Undo::Kept);
BENCHMARK_CAPTURE(BM_ToggleAndAccept, no_undo, Undo::Off);
BENCHMARK_CAPTURE(BM_ToggleAndAccept, undo_copy, Undo::KeptWithCopy);

// Two Recalls onto character 0 from a round of moves and copies in browse mode off: the glyphs
// of character 1 (one pixel set), then those of character 2 (blank), so that each changes it.
void BM_Recall(benchmark::State& state, Undo undo) {
  const std::vector<KeyPress> prelude = {Char('b'), kRight, Char('e'), Char(' '), kEnter, kLeft};
  const std::vector<KeyPress> round = {kRight, Char('c'), kLeft, Char('r'), kRight,
                                       kRight, Char('c'), kLeft, kLeft,     Char('r')};
  RunCommand(state, prelude, round, FontFile::Patterned, undo);
}
BENCHMARK_CAPTURE(BM_Recall, undo, Undo::Kept);
BENCHMARK_CAPTURE(BM_Recall, no_undo, Undo::Off);
BENCHMARK_CAPTURE(BM_Recall, undo_copy, Undo::KeptWithCopy);

// The cheapest key, an arrow move in browse mode off, with and without the copy's keeper: with
// nothing unsaved it only compares the font with the one last loaded.
void BM_ArrowMoveKept(benchmark::State& state, Undo undo) {
  RunCommand(state, {Char('b')}, {kRight}, FontFile::Patterned, undo);
}
BENCHMARK_CAPTURE(BM_ArrowMoveKept, no_undo, Undo::Off);
BENCHMARK_CAPTURE(BM_ArrowMoveKept, undo_copy, Undo::KeptWithCopy);

// One write of the recovery copy: the safe replacement of a 16,384-byte file, synced, on the
// real disk in the temporary folder.
void BM_RecoveryCopyWrite(benchmark::State& state) {
  ProgramFolder folder;
  PosixFileSystem host;
  RecoveryStore store(host, folder.Path / "state" / "kaldir", folder.Path / "KALDIR");
  std::vector<uint8_t> font(kFontImageSize, 0x5A);
  for (auto _ : state) {
    ++font[0];
    if (!store.Write(font)) state.SkipWithError("the copy could not be written");
  }
}
BENCHMARK(BM_RecoveryCopyWrite)->UseRealTime();

void BM_GlyphEditorCursorMove(benchmark::State& state, FontFile font) {
  RunCommand(state, {Char('e')}, {kRight}, font);
}
BENCHMARK_CAPTURE(BM_GlyphEditorCursorMove, patterned, FontFile::Patterned);
BENCHMARK_CAPTURE(BM_GlyphEditorCursorMove, inked, FontFile::Inked);

// V and the key that closes the view, which ends with the main screen drawn again. The program
// starts with an empty font, so without a font loaded the view shows no ink.
void BM_FullFontView(benchmark::State& state, FontFile font) {
  if (font == FontFile::Inked) {
    RunCommand(state, {}, {Char('v'), Char(' ')}, font);
  } else {
    RunCommand(state, {}, {Char('v'), Char(' ')});
  }
}
BENCHMARK_CAPTURE(BM_FullFontView, empty_font, FontFile::Patterned);
BENCHMARK_CAPTURE(BM_FullFontView, inked, FontFile::Inked);

// L and Enter on the name offered, ORBALON.FNT; the views follow in browse mode.
void BM_Load(benchmark::State& state) { RunCommand(state, {}, {Char('l'), kEnter}); }
BENCHMARK(BM_Load)->UseRealTime();

// Loads of A.FNT and B.FNT in turn, each name typed over the one offered: each load changes
// every byte of the font, a step of the whole font.
void BM_LoadTwoFonts(benchmark::State& state, Undo undo) {
  std::vector<KeyPress> round = {Char('l')};
  round.insert(round.end(), 11, kBackspace);
  round.insert(round.end(), {Char('a'), kEnter, Char('l')});
  round.insert(round.end(), 5, kBackspace);
  round.insert(round.end(), {Char('b'), kEnter});
  RunCommand(state, {}, round, FontFile::Patterned, undo);
}
BENCHMARK_CAPTURE(BM_LoadTwoFonts, undo, Undo::Kept)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadTwoFonts, no_undo, Undo::Off)->UseRealTime();

// S and Enter on the name entered first: a whole safe save, synced to the disk.
void BM_Save(benchmark::State& state) {
  std::vector<KeyPress> prelude = {Char('s')};
  for (const KeyPress& key : Typed("bench")) prelude.push_back(key);
  prelude.push_back(kEnter);
  RunCommand(state, prelude, {Char('s'), kEnter});
}
BENCHMARK(BM_Save)->UseRealTime();

}  // namespace
}  // namespace kaldir::bench
