#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_services.hpp"
#include "dos/keys.hpp"
#include "frontend/web_canvas.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

// The browser front-end's side of the page (built with emscripten only). The page script
// (web/kaldir-page.js) holds the key queue, the canvas and drive C:'s storage; these classes
// hand it the picture and the console text and take keys from it.
namespace kaldir {

// The page's keyboard. When the program is about to wait for a key while the screen is in
// graphics mode and the picture changed, the lines that changed are converted for the canvas;
// at the wait the page writes drive C: through to the browser's storage when its files
// changed, draws those lines, and the program waits for the next key, yielding to the browser
// meanwhile. Keys never run out: the page lives on.
class WebKeys final : public KeySource {
 public:
  // The adapter to show, the BIOS that tells whether the screen is in graphics mode (in text
  // mode the canvas keeps the last picture) and the DOS services whose key-wait notice makes
  // the picture. `fontImage` tells where the font the program edits lies in its memory (its
  // 16,384 bytes, or null while it holds none); the page shows it in its preview.
  void Attach(const VgaAdapter& adapter, const VideoBios& bios, DosServices& dos,
              std::function<const uint8_t*()> fontImage);

  // Work done while the program waits for a key, as the window does it (SdlWindow::SetWaitTask):
  // run as each wait begins (the first time once the browser's storage has been read, after the
  // first picture) and again at the time it asks for; what it draws goes on the canvas.
  // `unsaved`, asked at each wait, tells whether the font has changes not saved, about which the
  // page asks before it is closed or reloaded.
  using WaitTask = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
  void SetWaitTask(WaitTask task, std::function<bool()> unsaved) {
    waitTask_ = std::move(task);
    unsaved_ = std::move(unsaved);
  }

  // Whether this tab writes drive C: to the browser's storage (of two tabs, one does).
  bool StoresDrive() const;

  // Asks `question` in a dialog of the page with one button for each of `choices`: the choice
  // taken, Enter taking `enterChoice` and Esc `escChoice`. Nothing when the page cannot ask.
  std::optional<std::size_t> Ask(const std::string& question,
                                 const std::vector<std::string>& choices, std::size_t enterChoice,
                                 std::size_t escChoice);

  std::optional<KeyPress> NextKey() override;
  int EndOfKeys() override { return 0; }

 private:
  // The lines of the picture that changed since the canvas last got it, made ready to draw.
  void TakePicture();
  // Hands the page what there is to draw and store and waits for a key: at most `timeout`
  // milliseconds (-1: as long as it takes; 0: takes no key). The key, or -2 when none came.
  int Wait(int timeout);

  const VgaAdapter* adapter_ = nullptr;
  const VideoBios* bios_ = nullptr;
  std::function<const uint8_t*()> fontImage_;
  WaitTask waitTask_;
  std::function<bool()> unsaved_;
  bool storageRead_ = false;
  CanvasPicture picture_;
  std::vector<int> bandsToDraw_;  // left, top, width, height of each rectangle still to draw
};

// The text shown below the canvas. It is a terminal: the program's clear-screen sequence
// empties it.
class WebConsole final : public Console {
 public:
  bool Write(std::string_view utf8) override;
  void WriteError(std::string_view utf8) override;
  bool IsTerminal() const override { return true; }
};

}  // namespace kaldir
