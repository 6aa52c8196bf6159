#pragma once

// The reference floor of the command benchmarks: the main screen drawn straight into a plain
// 8-bit frame buffer, and a clock that times it side by side with what is measured against it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/bitmap_text.hpp"

namespace kaldir::bench {

inline constexpr double kFrameSeconds = 1.0 / 60.0;
inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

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

inline constexpr uint8_t kCyan = 3;
inline constexpr uint8_t kLightGrey = 7;
inline constexpr uint8_t kDarkGrey = 8;
inline constexpr uint8_t kLightCyan = 11;
inline constexpr uint8_t kLightRed = 12;
inline constexpr uint8_t kYellow = 14;

inline constexpr Label kLabels60[] = {{60, "L", kYellow},
                                      {68, "oad/", kLightGrey},
                                      {100, "S", kYellow},
                                      {108, "ave File:", kLightGrey}};
inline constexpr Label kLabels75[] = {
    {60, "E", kYellow},         {68, "dit", kLightGrey},       {100, "C", kYellow},
    {108, "opy", kLightGrey},   {140, "R", kYellow},           {148, "ecall", kLightGrey},
    {196, "B", kYellow},        {204, "rowse:", kLightGrey},   {252, "On ", kCyan},
    {284, "V", kYellow},        {292, "iew font", kLightGrey}, {364, "Esc", kYellow},
    {388, ":Quit", kLightGrey}, {508, "ASCII:", kLightGrey},   {556, "  0", kCyan}};
inline constexpr Label kLabels452[] = {
    {80, "C", kYellow},           {88, "opy", kLightGrey},    {120, "R", kYellow},
    {128, "ecall", kLightGrey},   {176, "I", kYellow},        {184, "nverse", kLightGrey},
    {240, "W", kYellow},          {248, "ipe", kLightGrey},   {280, "Space", kYellow},
    {320, ":Toggle", kLightGrey}, {384, "Enter", kYellow},    {424, ":Accept", kLightGrey},
    {488, "Esc", kYellow},        {512, ":Abort", kLightGrey}};

inline void GridLabels(PlainScreen& s, char first, int count, int x, int row, bool across) {
  for (int i = 0; i < count; ++i) {
    const char ch[] = {static_cast<char>(first + i), '\0'};
    s.Text(across ? x + 8 * i : x, across ? row : row + 8 * i, ch, kDarkGrey);
  }
}

inline void GridFrame(PlainScreen& s, int grid) {
  const int x1 = 136 + 188 * grid;
  const int row1 = 356 - 64 * grid;
  const int x2 = 252 + 252 * grid;
  s.Frame(x1, row1, x2, 440, kLightGrey);
  s.Frame(x1 - 3, row1 - 3, x2 + 3, 443, 0);
}

// The main screen as the program draws it right after start-up.
inline void DrawPlainMainScreen(PlainScreen& s) {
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

using BenchClock = std::chrono::steady_clock;

// Times a measured operation and the floor side by side, so that both see the same machine: after
// each run of the operation, the floor is drawn once as soon as the operation has taken longer
// than the floor's last drawing since the floor was last drawn. Both figures are loop means.
class SideBySide {
 public:
  // Call around every run of the operation.
  void StartOperation() { start_ = BenchClock::now(); }
  void StopOperation() {
    const std::chrono::duration<double> spent = BenchClock::now() - start_;
    operationSeconds_ += spent.count();
    sinceFloor_ += spent.count();
    ++operations_;
    if (sinceFloor_ >= lastFloor_) DrawFloor();
  }

  double OperationSeconds() const { return operationSeconds_ / std::max<int64_t>(operations_, 1); }
  double FloorSeconds() const { return floorSeconds_ / std::max<int64_t>(floors_, 1); }

  // The operation's mean as a ratio to the floor's mean ("x_floor") and as a percentage of one
  // 60 Hz frame ("frame_pct").
  void Report(benchmark::State& state) const {
    if (floors_ == 0) return;
    state.counters["x_floor"] = OperationSeconds() / FloorSeconds();
    state.counters["frame_pct"] = 100.0 * OperationSeconds() / kFrameSeconds;
  }

 private:
  void DrawFloor() {
    const auto start = BenchClock::now();
    DrawPlainMainScreen(screen_);
    benchmark::DoNotOptimize(screen_.Pixels.data());
    benchmark::ClobberMemory();
    const std::chrono::duration<double> spent = BenchClock::now() - start;
    floorSeconds_ += spent.count();
    lastFloor_ = spent.count();
    ++floors_;
    sinceFloor_ = 0;
  }

  PlainScreen screen_;
  BenchClock::time_point start_{};
  double operationSeconds_ = 0;
  double floorSeconds_ = 0;
  double sinceFloor_ = 0;
  double lastFloor_ = 0;
  int64_t operations_ = 0;
  int64_t floors_ = 0;
};

}  // namespace kaldir::bench
