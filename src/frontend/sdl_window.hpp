#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/keys.hpp"
#include "frontend/typed_text.hpp"
#include "host/posix_file_system.hpp"
#include "util/result.hpp"
#include "vga/frame_conversion.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace kaldir {

class DosServices;

// The scale the window opens at: twice the VGA size where the usable desktop has room, else the
// largest whole multiple that fits, and never less than 1.
inline constexpr int kPreferredScale = 2;
int OpeningScale(int usableWidth, int usableHeight);

// Where the 640 x 480 picture goes in a drawing area: the largest whole scale that fits (at
// least 1), centred, with the rest of the area left black.
struct PictureRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect PlacePicture(int areaWidth, int areaHeight);

// Saves the planes' picture as an indexed PNG in `folder`, named kaldir-screen-NNN.png with the
// first number whose file does not exist yet (the file is created exclusively, so no existing
// file is ever overwritten). The path written, or why not (EEXIST when every number is taken).
HostResult<std::filesystem::path> SaveScreenPicture(HostFileSystem& host, const VgaAdapter& adapter,
                                                    const std::filesystem::path& folder);

// What closing the window asks when the font has changes that are not saved.
inline constexpr const char* kUnsavedChangesQuestion =
    "The font has changes that are not saved. Quit without saving?";

// The window front-end. It connects to the display at start and follows the video mode: the
// window opens when mode 0x12 is set (and stays open when it is set again) and closes when the
// BIOS returns to a text mode. It shows the planes with whole-number scaling and black
// borders, presents a frame only when the program is about to wait for a key (the DOS
// services' key-wait notice) and the picture has changed, or when the window was exposed or
// resized, and turns key events into PC key presses. A changed picture is drawn into the
// window's own surface and handed to the window system only in the screen lines that changed
// since the last frame (a cursor move changes a few of 480), so a frame costs in proportion to
// what the program drew; a new palette, size or exposure draws everything.
//
// Keys of the platform never reach the program: Alt+Enter toggles full screen, Ctrl+F12 saves
// the screen as a PNG in the current directory. Closing the window ends the program the way
// Esc in the main loop does: from then on every key read returns Esc, which leaves the glyph
// editor, the file prompt and the full-font view without effect and then quits the main loop,
// so the orderly shut-down runs and nothing is saved. With a close guard that reports unsaved
// changes, closing the window asks first in a message box (kUnsavedChangesQuestion, "Quit" or
// "Cancel"); Cancel leaves the program where it was. Where no message box can be shown, the
// window closes as without a guard. A quit request of the session or a signal (SIGINT, SIGTERM)
// does not ask.
//
// Everything runs on the program's thread: the window's event loop runs while the program
// waits for a key.
class SdlWindow final : public KeySource {
 public:
  // Connects to the display without opening a window; the reason when no display can be
  // opened.
  static MessageResult<std::unique_ptr<SdlWindow>> Connect(std::string title);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The adapter to show and the BIOS whose mode changes open and close the window.
  void Attach(const VgaAdapter& adapter, VideoBios& bios);
  // The same, and the DOS services whose key waits present a changed picture and whose host
  // takes the screen pictures.
  void Attach(const VgaAdapter& adapter, VideoBios& bios, DosServices& dos);

  // Asked when the window is to be closed: true when closing would throw away changes.
  void SetCloseGuard(std::function<bool()> hasUnsavedChanges) {
    closeGuard_ = std::move(hasUnsavedChanges);
  }

  // Work done while the program waits for a key: called as each wait in the window begins and
  // again at the time it last asked for; it does what is due and answers when it wants to be
  // called next (nothing: at the next wait). Whatever it drew is presented after it.
  using WaitTask = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
  void SetWaitTask(WaitTask task) { waitTask_ = std::move(task); }

  // Asks `question` in a message box over the window with one button for each of `choices`:
  // the choice taken, Enter taking `enterChoice` and Esc `escChoice` (also when the box is
  // closed). Nothing when no box can be shown, or the window is not open.
  std::optional<std::size_t> Ask(const std::string& question,
                                 const std::vector<std::string>& choices, std::size_t enterChoice,
                                 std::size_t escChoice);

  std::optional<KeyPress> NextKey() override;
  // Reached only when the window could not be opened: the reason goes to standard error.
  int EndOfKeys() override;

  // Presents a frame when the planes or the palette changed since the last one, drawing only
  // the screen lines that differ from it; true when it did. A closed window presents nothing.
  bool PresentIfChanged();
  // Presents a frame whatever changed, drawing the whole window.
  void Present();

  // For tests and benchmarks.
  bool IsOpen() const { return window_ != nullptr; }
  bool CloseRequested() const { return closeRequested_; }
  int EscapesAfterClose() const { return escapesAfterClose_; }
  bool IsFullScreen() const;
  uint64_t FramesPresented() const { return framesPresented_; }
  // The screen lines the frames so far have drawn, all 480 for a whole one.
  uint64_t LinesPresented() const { return linesPresented_; }
  SDL_Window* Handle() const { return window_; }
  // Handles one event as the event loop does; false when it asks the window to close.
  bool HandleEvent(const SDL_Event& event);

 private:
  explicit SdlWindow(std::string title) : title_(std::move(title)) {}
  void OnModeSet(uint8_t mode);
  bool OpenWindow();
  void CloseWindow();
  void RequestClose();
  // True when the window may close: nothing would be lost, the user chose Quit, or no message
  // box could be shown to ask.
  bool CloseAllowed();
  // Runs the wait task, if any, and presents what it drew; when it wants to run next.
  std::optional<std::chrono::steady_clock::time_point> RunWaitTask();
  void ToggleFullScreen();
  void SaveScreen();
  bool PictureChanged() const;
  // Draws the window: every line when `whole`, else the screen lines whose planes differ from
  // the last frame's. False when there was nothing to draw.
  bool Draw(bool whole);
  // Draws screen lines [first, end) of the picture, scaled, into the surface.
  void DrawLines(SDL_Surface* surface, int first, int end, int scale, int left, int top);

  std::string title_;
  SDL_Window* window_ = nullptr;
  const VgaAdapter* adapter_ = nullptr;
  // Where screen pictures go: the DOS services' host once attached to them.
  PosixFileSystem ownHost_;
  HostFileSystem* host_ = &ownHost_;
  std::deque<KeyPress> pending_;
  bool closeRequested_ = false;
  int escapesAfterClose_ = 0;
  std::string openError_;
  std::function<bool()> closeGuard_;
  WaitTask waitTask_;

  // What the last frame showed, to tell whether the next one is needed and which lines it needs:
  // the planes of the screen's lines, the palette, and the surface's size.
  bool presentedOnce_ = false;
  uint64_t presentedChangeCount_ = 0;
  std::array<uint32_t, 16> presentedPalette_{};
  std::vector<uint32_t> presentedPlanes_;
  int presentedWidth_ = 0;
  int presentedHeight_ = 0;
  uint64_t framesPresented_ = 0;
  uint64_t linesPresented_ = 0;
  // The picture as 0xAARRGGBB, one line of it scaled, and that line in the surface's pixel
  // format where that differs.
  std::vector<uint32_t> frame_;
  std::vector<uint32_t> wideLine_;
  std::vector<uint8_t> scaledLine_;
};

}  // namespace kaldir
