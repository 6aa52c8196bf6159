// What each editor command costs through the real drawing path (library, VGA driver, emulated
// adapter), next to a reference floor: the same main screen drawn straight into a plain 8-bit
// frame buffer. Every benchmark reports its cost as a ratio to that floor ("x_floor") and as
// a percentage of one 60 Hz frame of 16.7 ms ("frame_pct").

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor.hpp"
#include "font/font_image.hpp"
#include "main/machine.hpp"
#include "app/main_loop.hpp"
#include "graphics/bitmap_text.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"

namespace kaldir::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The reference floor: a 640 x 480 picture of one byte per pixel, drawn with plain loops.
class PlainScreen {
 public:
  PlainScreen() : Pixels(static_cast<std::size_t>(kWidth) * kHeight, 0) {}

  // Application rows count from 1 at the top: row r is picture line r - 1.
  void Put(int x, int row, uint8_t colour) {
    Pixels[static_cast<std::size_t>(row - 1) * kWidth + static_cast<std::size_t>(x)] = colour;
  }
  void Rule(int x1, int x2, int row, uint8_t colour) {
    uint8_t* line = &Pixels[static_cast<std::size_t>(row - 1) * kWidth];
    std::fill(line + x1, line + x2 + 1, colour);
  }
  void Frame(int x1, int row1, int x2, int row2, uint8_t colour) {
    Rule(x1, x2, row1, colour);
    Rule(x1, x2, row2, colour);
    for (int row = row1; row <= row2; ++row) {
      Put(x1, row, colour);
      Put(x2, row, colour);
    }
  }
  // Built-in font cells, ink in `colour` on black.
  void Text(int x, int row, std::string_view text, uint8_t colour) {
    for (const char ch : text) {
      const uint8_t* glyph = &BuiltinFont[8 * static_cast<uint8_t>(ch)];
      for (int r = 0; r < 8; ++r) {
        uint8_t* line = &Pixels[static_cast<std::size_t>(row - 1 + r) * kWidth + x];
        for (int p = 0; p < 8; ++p) line[p] = (glyph[r] & (0x80 >> p)) != 0 ? colour : 0;
      }
      x += 8;
    }
  }

  std::vector<uint8_t> Pixels;
};

struct Label {
  int X;
  const char* Text;
  uint8_t Colour;
};

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kYellow = 14;

constexpr Label kLabels60[] = {{60, "L", kYellow},
                               {68, "oad/", kLightGrey},
                               {100, "S", kYellow},
                               {108, "ave File:", kLightGrey}};
constexpr Label kLabels75[] = {
    {60, "E", kYellow},         {68, "dit", kLightGrey},       {100, "C", kYellow},
    {108, "opy", kLightGrey},   {140, "R", kYellow},           {148, "ecall", kLightGrey},
    {196, "B", kYellow},        {204, "rowse:", kLightGrey},   {252, "On ", kCyan},
    {284, "V", kYellow},        {292, "iew font", kLightGrey}, {364, "Esc", kYellow},
    {388, ":Quit", kLightGrey}, {508, "ASCII:", kLightGrey},   {556, "  0", kCyan}};
constexpr Label kLabels452[] = {
    {80, "C", kYellow},           {88, "opy", kLightGrey},    {120, "R", kYellow},
    {128, "ecall", kLightGrey},   {176, "I", kYellow},        {184, "nverse", kLightGrey},
    {240, "W", kYellow},          {248, "ipe", kLightGrey},   {280, "Space", kYellow},
    {320, ":Toggle", kLightGrey}, {384, "Enter", kYellow},    {424, ":Accept", kLightGrey},
    {488, "Esc", kYellow},        {512, ":Abort", kLightGrey}};

void GridLabels(PlainScreen& s, char first, int count, int x, int row, bool across) {
  for (int i = 0; i < count; ++i) {
    const char ch[] = {static_cast<char>(first + i), '\0'};
    s.Text(across ? x + 8 * i : x, across ? row : row + 8 * i, ch, kDarkGrey);
  }
}

void GridFrame(PlainScreen& s, int grid) {
  const int x1 = 136 + 188 * grid;
  const int row1 = 356 - 64 * grid;
  const int x2 = 252 + 252 * grid;
  s.Frame(x1, row1, x2, 440, kLightGrey);
  s.Frame(x1 - 3, row1 - 3, x2 + 3, 443, 0);
}

// The main screen as the program draws it right after start-up.
void DrawPlainMainScreen(PlainScreen& s) {
  std::fill(s.Pixels.begin(), s.Pixels.end(), 0);
  s.Rule(0, 639, 1, kLightCyan);
  s.Rule(0, 639, 32, kLightCyan);
  for (const auto& [row, title] :
       {std::pair{7, std::string_view("KALDIR \xFE Orbalon Pagewire Font Editor \xFE Version 1.0")},
        std::pair{19, std::string_view("KALDIR \xFE a font editor for the Pagewire fax module")}}) {
    s.Text(4 * (80 - static_cast<int>(title.size())), row, title, kLightCyan);
  }
  for (const Label& l : kLabels60) s.Text(l.X, 60, l.Text, l.Colour);
  for (const Label& l : kLabels75) s.Text(l.X, 75, l.Text, l.Colour);
  s.Frame(60, 90, 580, 180, kLightRed);
  s.Frame(57, 87, 583, 183, kLightRed);
  for (int code = 0; code < 256; ++code) {
    const char ch[] = {static_cast<char>(code), '\0'};
    s.Text(68 + 16 * (code % 32), 98 + 10 * (code / 32), std::string_view(ch, 1), kLightGrey);
  }
  s.Text(60, 403, "Copy", kLightGrey);
  s.Rule(60, 108, 413, kLightGrey);
  s.Rule(60, 108, 440, kLightGrey);
  // The empty clipboard's true-size preview: black pixels on black.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) s.Put(63 + x, 427 + y, 0);
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) s.Put(85 + x, 419 + y, 0);
  }
  GridFrame(s, 0);
  GridLabels(s, 'A', 12, 146, 358, true);
  GridLabels(s, '1', 8, 138, 366, false);
  GridFrame(s, 1);
  GridLabels(s, 'A', 20, 334, 294, true);
  GridLabels(s, '1', 9, 326, 302, false);
  GridLabels(s, '0', 7, 326, 374, false);
  s.Text(532, 403, "View", kLightGrey);
  s.Rule(532, 580, 413, kLightGrey);
  s.Rule(532, 580, 440, kLightGrey);
  s.Text(136, 344, "Header", kLightGrey);
  s.Text(324, 280, "Text", kLightGrey);
  s.Text(182, 230, "Font:", kLightGrey);
  s.Text(378, 230, "ASCII:", kLightGrey);
  s.Rule(180, 450, 240, kLightGrey);
  for (const Label& l : kLabels452) s.Text(l.X, 452, l.Text, l.Colour);
  s.Text(276, 420, "Tab", kYellow);
  s.Text(268, 432, "< - > ", kLightGrey);
}

// The floor's cost per drawing, timed here so that every benchmark can report against it.
double FloorSeconds() {
  PlainScreen screen;
  double best = 1.0;
  for (int batch = 0; batch < 20; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    constexpr int kDrawings = 50;
    for (int i = 0; i < kDrawings; ++i) {
      DrawPlainMainScreen(screen);
      benchmark::DoNotOptimize(screen.Pixels.data());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / kDrawings);
  }
  return best;
}

// Reports the cost of one iteration, timed over the benchmark's loop, as a ratio to the floor
// and as a percentage of a 60 Hz frame.
void ReportRatios(benchmark::State& state, double floorSeconds, double loopSeconds) {
  const double perIteration =
      loopSeconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["x_floor"] = perIteration / floorSeconds;
  state.counters["frame_pct"] = 100.0 * perIteration / kFrameSeconds;
}

// Wall-clock seconds from the first iteration to the end of the loop.
class LoopClock {
 public:
  void Start() {
    if (!started_) start_ = std::chrono::steady_clock::now();
    started_ = true;
  }
  void Stop() { stop_ = std::chrono::steady_clock::now(); }
  double Seconds() const { return std::chrono::duration<double>(stop_ - start_).count(); }

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point stop_{};
};

// A folder for the program: C:\KALDIR holds it and a font file.
class ProgramFolder {
 public:
  ProgramFolder() {
    std::string pattern = (fs::temp_directory_path() / "kaldir-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
    fs::create_directories(Path / "KALDIR");
    std::vector<char> font(kFontImageSize);
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 13 + (i >> 9));
    std::ofstream(Path / "KALDIR" / "ORBALON.FNT", std::ios::binary)
        .write(font.data(), font.size());
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::current_path(startDir_, ec);
    fs::remove_all(Path, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  fs::path Path;

 private:
  fs::path startDir_ = fs::current_path();
};

// Keys for a whole run of the program: the prelude that brings it where the command is, then
// one round of the command's keys per benchmark iteration; the run ends with the benchmark.
class BenchKeys final : public KeySource {
 public:
  BenchKeys(benchmark::State& state, std::vector<KeyPress> prelude, std::vector<KeyPress> round)
      : state_(state), prelude_(std::move(prelude)), round_(std::move(round)) {}

  std::optional<KeyPress> NextKey() override {
    if (next_ < prelude_.size()) return prelude_[next_++];
    if (done_) return std::nullopt;
    if (inRound_ == 0) {
      if (!state_.KeepRunning()) {
        Clock.Stop();
        done_ = true;
        return std::nullopt;
      }
      Clock.Start();
    }
    const KeyPress key = round_[inRound_];
    inRound_ = (inRound_ + 1) % round_.size();
    return key;
  }
  int EndOfKeys() override { return 0; }

  LoopClock Clock;

 private:
  benchmark::State& state_;
  std::vector<KeyPress> prelude_;
  std::vector<KeyPress> round_;
  std::size_t next_ = 0;
  std::size_t inRound_ = 0;
  bool done_ = false;
};

KeyPress Char(char ch) { return KeyPress{static_cast<uint8_t>(ch), 0}; }
constexpr KeyPress kRight{0, scan::kRight};
constexpr KeyPress kEnter{key::kEnter, 0};

std::vector<KeyPress> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (const char ch : text) keys.push_back(Char(ch));
  return keys;
}

void RunCommand(benchmark::State& state, const std::vector<KeyPress>& prelude,
                const std::vector<KeyPress>& round) {
  const double floorSeconds = FloorSeconds();
  ProgramFolder folder;
  DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', folder.Path);
  BenchKeys keys(state, prelude, round);
  MemoryConsole console;
  const auto machine =
      std::make_unique<Machine>(fileSystem, keys, console, "C:\\KALDIR\\KALDIR.EXE");
  machine->Run();
  ReportRatios(state, floorSeconds, keys.Clock.Seconds());
}

void BM_PlainFrameBufferFloor(benchmark::State& state) {
  const double floorSeconds = FloorSeconds();
  PlainScreen screen;
  LoopClock clock;
  for (auto _ : state) {
    clock.Start();
    DrawPlainMainScreen(screen);
    benchmark::DoNotOptimize(screen.Pixels.data());
  }
  clock.Stop();
  ReportRatios(state, floorSeconds, clock.Seconds());
}
BENCHMARK(BM_PlainFrameBufferFloor);

void BM_DrawMainScreen(benchmark::State& state) {
  const double floorSeconds = FloorSeconds();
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
  LoopClock clock;
  for (auto _ : state) {
    clock.Start();
    DrawMainScreen(editor);
  }
  clock.Stop();
  ReportRatios(state, floorSeconds, clock.Seconds());
}
BENCHMARK(BM_DrawMainScreen);

void BM_ArrowMoveBrowseOn(benchmark::State& state) { RunCommand(state, {}, {kRight}); }
BENCHMARK(BM_ArrowMoveBrowseOn);

void BM_ArrowMoveBrowseOff(benchmark::State& state) { RunCommand(state, {Char('b')}, {kRight}); }
BENCHMARK(BM_ArrowMoveBrowseOff);

void BM_GlyphEditorToggle(benchmark::State& state) { RunCommand(state, {Char('e')}, {Char(' ')}); }
BENCHMARK(BM_GlyphEditorToggle);

void BM_GlyphEditorCursorMove(benchmark::State& state) { RunCommand(state, {Char('e')}, {kRight}); }
BENCHMARK(BM_GlyphEditorCursorMove);

// V and the key that closes the view, which ends with the main screen drawn again.
void BM_FullFontView(benchmark::State& state) { RunCommand(state, {}, {Char('v'), Char(' ')}); }
BENCHMARK(BM_FullFontView);

// L and Enter on the name offered, ORBALON.FNT; the views follow in browse mode.
void BM_Load(benchmark::State& state) { RunCommand(state, {}, {Char('l'), kEnter}); }
BENCHMARK(BM_Load)->UseRealTime();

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
