#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.hpp"
#include "platform/vga_adapter.hpp"
#include "platform/video_bios.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace kaldir {

// The window front-end: shows the 640 x 480 picture of the planes, scaled up with square
// pixels and kept in its aspect ratio, and turns the window's key events into PC key presses.
// Everything runs on the program's thread: while the program waits for a key, NextKey runs the
// window's event loop and shows the current picture. Closing the window ends the program at
// once with exit code 0 and without saving anything; no file is open while a key is awaited.
class SdlWindow final : public KeySource {
 public:
  // Opens the window; nothing, with the reason in `error`, when there is no display.
  static std::unique_ptr<SdlWindow> Open(const std::string& title, std::string& error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The display to show: the planes while the BIOS is in graphics mode, black in text mode.
  void Show(const VgaAdapter& adapter, const VideoBios& bios);

  std::optional<KeyPress> NextKey() override;
  int EndOfKeys() override { return 0; }

 private:
  SdlWindow() = default;
  void Present();
  // Queues the key presses an event stands for; false when the window is to close.
  bool HandleEvent(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  const VgaAdapter* adapter_ = nullptr;
  const VideoBios* bios_ = nullptr;
  std::vector<uint32_t> pixels_;
  std::deque<KeyPress> pending_;
  bool closed_ = false;
};

}  // namespace kaldir
