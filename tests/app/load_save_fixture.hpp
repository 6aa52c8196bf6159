#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_harness.hpp"
#include "app/editor.hpp"
#include "app/main_loop.hpp"
#include "dos/program_halt.hpp"
#include "font/font_image.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/vga_driver.hpp"
#include "support/host_folder.hpp"
#include "support/pattern_bytes.hpp"

namespace kaldir::testing {

inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEsc = 27;

// A cell that nothing may have drawn: all its pixels still colour 0.
inline constexpr char kUntouched = '\0';

inline std::string Repeat(std::size_t count, char ch) { return std::string(count, ch); }
inline std::string Fill(std::size_t count) { return Repeat(count, '\xB0'); }
inline std::string Untouched(std::size_t count) { return Repeat(count, kUntouched); }

// Checks consecutive character cells from pixel column x on the application row `row` (screen
// lines row - 1 to row + 6) against the built-in font: each cell shows its character with ink
// in `foreground` and clear pixels in `background`, or is kUntouched. Columns right of the
// screen are skipped.
inline ::testing::AssertionResult CellsShow(const VgaAdapter& adapter, int x, int row,
                                            const std::string& cells, uint8_t background,
                                            uint8_t foreground) {
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    const auto ch = static_cast<uint8_t>(cells[cell]);
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
      for (int bit = 0; bit < 8; ++bit) {
        const int column = x + 8 * static_cast<int>(cell) + bit;
        if (column >= 640) continue;
        const int screenLine = row - 1 + glyphRow;
        uint8_t expected = 0;
        if (cells[cell] != kUntouched) {
          const bool ink = (BuiltinFont[8 * ch + glyphRow] & (0x80 >> bit)) != 0;
          expected = ink ? foreground : background;
        }
        const uint8_t actual = adapter.PixelColour(column, screenLine);
        if (actual != expected) {
          return ::testing::AssertionFailure()
                 << "cell " << cell + 1 << " (character " << int(ch) << ") pixel (" << column
                 << ", line " << screenLine << "): colour " << int(actual) << ", expected "
                 << int(expected);
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One run of the program, stopped where the main loop would begin: drive C: shows a fresh
// temporary folder, the program lives in C:\KALDIR (its current directory), and the state is
// what the program entry and the first DrawMainScreen leave. With `graphicsOnly` the screen is
// only switched to graphics mode with the default font selected, and nothing else is set up.
class EditorRun {
 public:
  explicit EditorRun(bool graphicsOnly = false) {
    std::filesystem::create_directory(Folder.Path / "KALDIR");
    savedWorkingDir_ = std::filesystem::current_path();
    harness_ = std::make_unique<AppHarness>(Folder.Path.string());
    if (graphicsOnly) {
      InitGraph(Ed().G);
      SetDefaultFont(Ed().G);
      return;
    }
    EditorState& state = Ed().State;
    state.CurrentChar = 0;
    state.BrowseMode = true;
    state.FirstTime = true;
    state.FontName = Text();
    DrawMainScreen(Ed());
  }
  ~EditorRun() { std::filesystem::current_path(savedWorkingDir_); }
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  Editor& Ed() { return harness_->Ed(); }
  EditorState& State() { return harness_->Ed().State; }
  QueuedKeys& Keys() { return harness_->Keys; }
  const VgaAdapter& Adapter() { return harness_->M().Adapter; }
  uint8_t PixelAtRow(int x, int row) const { return harness_->PixelAtRow(x, row); }
  std::filesystem::path ProgramFolder() const { return Folder.Path / "KALDIR"; }

  // Blocks taken from the platform and not given back, the font image aside.
  std::size_t BlocksBesidesImage() {
    return Ed().Dos.OutstandingBlocks() - (State().FontImage.Empty() ? 0 : 1);
  }
  std::vector<uint8_t> ImageBytes() {
    const uint8_t* image = State().FontImage.Data();
    return std::vector<uint8_t>(image, image + kFontImageSize);
  }
  void SetImage(const std::vector<uint8_t>& bytes) {
    std::copy_n(bytes.begin(), kFontImageSize, State().FontImage.Data());
  }
  // Runs a command and reports whether it ended the program (for example because the queued
  // keys ran out inside it).
  template <typename Command>
  bool Halted(Command command) {
    try {
      command(Ed());
    } catch (const ProgramHalt&) {
      return true;
    }
    return false;
  }

  HostFolder Folder;

 private:
  std::filesystem::path savedWorkingDir_;
  std::unique_ptr<AppHarness> harness_;
};

}  // namespace kaldir::testing
