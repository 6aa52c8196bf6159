#include "frontend/sdl_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "dos/dos_services.hpp"
#include "frontend/sdl_keys.hpp"
#include "frontend/x11_errors.hpp"
#include "host/png_writer.hpp"
#include "host/whole_transfer.hpp"

namespace kaldir {

namespace {

// After a close request every key read returns Esc. Two are enough from any place in the
// program (one to leave a nested loop, one to quit the main loop); more than this many means
// the program does not end on Esc, and the run ends as if the keys ran out.
constexpr int kEscapesAfterClose = 16;

constexpr int kMaxScreenPictures = 1000;

// Display memory offsets of one screen line (80 bytes of each plane) and of the whole screen.
constexpr std::size_t kLineOffsets = kFrameWidth / 8;
constexpr std::size_t kScreenOffsets = kLineOffsets * kFrameHeight;

// Shows a question in a message box, a window of its own, and waits for the answer; false when
// no box could be shown. Keys given to the program's window while the question stood (clicked
// back into, or typed before the question came up) were meant for a screen the user could not
// see: they go with the question, so that an Esc typed there cannot end the program after it.
bool ShowQuestion(const SDL_MessageBoxData& box, int& chosen) {
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return false;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  return true;
}

}  // namespace

int OpeningScale(int usableWidth, int usableHeight) {
  int scale = kPreferredScale;
  while (scale > 1 && (kFrameWidth * scale > usableWidth || kFrameHeight * scale > usableHeight)) {
    --scale;
  }
  return scale;
}

PictureRect PlacePicture(int areaWidth, int areaHeight) {
  const int scale = std::max(1, std::min(areaWidth / kFrameWidth, areaHeight / kFrameHeight));
  PictureRect rect;
  rect.Width = kFrameWidth * scale;
  rect.Height = kFrameHeight * scale;
  rect.X = (areaWidth - rect.Width) / 2;
  rect.Y = (areaHeight - rect.Height) / 2;
  return rect;
}

HostResult<std::filesystem::path> SaveScreenPicture(HostFileSystem& host, const VgaAdapter& adapter,
                                                    const std::filesystem::path& folder) {
  std::vector<uint8_t> indices(kFramePixels);
  PlanesToIndices(adapter, std::span<uint8_t, kFramePixels>(indices));
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(adapter, palette);
  const std::optional<std::vector<uint8_t>> png =
      EncodeIndexedPng(kFrameWidth, kFrameHeight, indices, palette);
  if (!png) return HostError{EINVAL, "png", "the picture could not be encoded"};
  for (int number = 1; number <= kMaxScreenPictures; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "kaldir-screen-%03d.png", number);
    const std::filesystem::path path = folder / name;
    const HostResult<int> fd =
        host.Open(path, HostOpen{HostAccess::Write, true, true, false, 0666});
    if (!fd && fd.Code() == EEXIST) continue;
    if (!fd) return fd.Error();
    const HostStatus written = WriteFully(host, *fd, *png).Status;
    const HostStatus closed = host.Close(*fd);
    if (!written || !closed) {
      static_cast<void>(host.Unlink(path));
      return written ? closed.Error() : written.Error();
    }
    return path;
  }
  static_assert(kMaxScreenPictures == 1000, "the message below names the last number");
  return HostError{EEXIST, "open", "every name up to kaldir-screen-1000.png is taken"};
}

MessageResult<std::unique_ptr<SdlWindow>> SdlWindow::Connect(std::string title) {
  // Unless told which video driver to use, SDL tries each it knows, and its Wayland driver
  // writes a warning of its own to standard error where there is no Wayland session: ask only
  // for the window systems the environment names.
  const auto named = [](const char* variable) {
    const char* value = SDL_getenv(variable);
    return value != nullptr && value[0] != '\0';
  };
  std::string display = "the display";
  if (!named("SDL_VIDEODRIVER")) {
    const bool x11 = named("DISPLAY");
    const bool wayland = named("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
      return MessageError{"no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    display += std::string(" ") + SDL_getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY");
  }
  // Before SDL starts, so that SDL keeps the handler as the one to go back to when it ends.
  IgnoreStrayWakeupErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    MessageError error{display + " cannot be opened (SDL: " + SDL_GetError() + ")"};
    SDL_Quit();
    return error;
  }
  // Without a window system SDL falls back on drivers that draw into memory nobody sees; they
  // count as a display only when asked for by name (tests use the dummy one).
  const std::string driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (wanted == nullptr || driver != wanted)) {
    SDL_Quit();
    return MessageError{"no window system to show a window on"};
  }
  // Closing the window is an event of its own that the close guard may refuse; only a quit of
  // the session or a signal arrives as a quit request.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The window's surface as the window system keeps it (shared memory on X11), so that a frame
  // hands over only the lines it changed; SDL would otherwise put a renderer behind the surface
  // that presents the whole window every time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(title)));
}

SdlWindow::~SdlWindow() {
  CloseWindow();
  SDL_Quit();
}

void SdlWindow::Attach(const VgaAdapter& adapter, VideoBios& bios) {
  adapter_ = &adapter;
  bios.SetModeListener([this](uint8_t mode) { OnModeSet(mode); });
}

void SdlWindow::Attach(const VgaAdapter& adapter, VideoBios& bios, DosServices& dos) {
  Attach(adapter, bios);
  host_ = &dos.FileSystem().Host();
  dos.SetKeyWaitListener([this] { PresentIfChanged(); });
}

void SdlWindow::OnModeSet(uint8_t mode) {
  if (mode != kPlanarMode) {
    CloseWindow();
  } else if (!closeRequested_ && window_ == nullptr && !OpenWindow()) {
    openError_ = SDL_GetError();
    CloseWindow();
  }
}

bool SdlWindow::OpenWindow() {
  int scale = kPreferredScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = OpeningScale(usable.w, usable.h);
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kFrameWidth * scale, kFrameHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) return false;
  frame_.assign(kFramePixels, 0);
  presentedPlanes_.assign(kScreenOffsets, 0);
  SDL_SetWindowMinimumSize(window_, kFrameWidth, kFrameHeight);
  SDL_StartTextInput();
  presentedOnce_ = false;
  Present();
  return true;
}

void SdlWindow::CloseWindow() {
  if (window_ != nullptr) SDL_StopTextInput();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlWindow::RequestClose() {
  closeRequested_ = true;
  pending_.clear();
  CloseWindow();
}

bool SdlWindow::CloseAllowed() {
  if (!closeGuard_ || !closeGuard_()) return true;
  enum ButtonId { kCancel = 0, kQuit = 1 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kQuit, "Quit"},
  };
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                  window_,
                                  title_.c_str(),
                                  kUnsavedChangesQuestion,
                                  SDL_arraysize(buttons),
                                  buttons,
                                  nullptr};
  int chosen = -1;
  if (!ShowQuestion(box, chosen)) return true;
  if (chosen == kQuit) return true;
  // Cancel, or the box closed without a choice: the program goes on where it was.
  Present();
  return false;
}

bool SdlWindow::IsFullScreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                   SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SdlWindow::ToggleFullScreen() {
  if (window_ == nullptr) return;
  SDL_SetWindowFullscreen(window_, IsFullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Present();
}

void SdlWindow::SaveScreen() {
  if (adapter_ == nullptr) return;
  const HostResult<std::filesystem::path> folder = host_->CurrentDir();
  if (!folder) {
    std::fprintf(stderr, "kaldir: the screen could not be saved: %s\n",
                 folder.Error().Message().c_str());
    return;
  }
  const HostResult<std::filesystem::path> saved = SaveScreenPicture(*host_, *adapter_, *folder);
  if (saved) {
    std::fprintf(stderr, "kaldir: screen saved as %s\n", saved->c_str());
  } else {
    std::fprintf(stderr, "kaldir: the screen could not be saved in %s: %s\n", folder->c_str(),
                 saved.Error().Message().c_str());
  }
}

std::optional<std::size_t> SdlWindow::Ask(const std::string& question,
                                          const std::vector<std::string>& choices,
                                          std::size_t enterChoice, std::size_t escChoice) {
  if (window_ == nullptr || choices.empty()) return std::nullopt;
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    uint32_t flags = 0;
    if (i == enterChoice) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == escChoice) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, static_cast<int>(i), choices[i].c_str()});
  }
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                  window_,
                                  title_.c_str(),
                                  question.c_str(),
                                  static_cast<int>(buttons.size()),
                                  buttons.data(),
                                  nullptr};
  int chosen = -1;
  if (!ShowQuestion(box, chosen)) return std::nullopt;
  Present();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= choices.size()) return escChoice;
  return static_cast<std::size_t>(chosen);
}

std::optional<std::chrono::steady_clock::time_point> SdlWindow::RunWaitTask() {
  if (!waitTask_) return std::nullopt;
  const std::optional<std::chrono::steady_clock::time_point> next = waitTask_();
  PresentIfChanged();
  return next;
}

std::optional<KeyPress> SdlWindow::NextKey() {
  if (closeRequested_) {
    if (escapesAfterClose_ >= kEscapesAfterClose) return std::nullopt;
    ++escapesAfterClose_;
    return KeyPress{27, 0};
  }
  if (window_ == nullptr) return std::nullopt;
  std::optional<std::chrono::steady_clock::time_point> due = RunWaitTask();
  SDL_Event event;
  while (pending_.empty() && window_ != nullptr) {
    if (!due) {
      if (SDL_WaitEvent(&event) != 1) break;
    } else {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
      if (left.count() > 0) {
        // 0 for the time running out, which SDL counts in whole milliseconds and may end a
        // little early (or for an error, after which the task is due all the same).
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(
                                             left.count(), std::numeric_limits<int>::max()))) ==
            1) {
          if (!HandleEvent(event)) RequestClose();
          continue;
        }
        if (std::chrono::steady_clock::now() < *due) continue;
      }
      due = RunWaitTask();
      continue;
    }
    if (!HandleEvent(event)) RequestClose();
  }
  if (closeRequested_) return NextKey();
  if (pending_.empty()) return std::nullopt;
  const KeyPress key = pending_.front();
  pending_.pop_front();
  return key;
}

int SdlWindow::EndOfKeys() {
  if (!openError_.empty()) {
    std::fprintf(stderr, "kaldir: cannot open the window: %s\n", openError_.c_str());
    return 1;
  }
  return 0;
}

bool SdlWindow::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return !CloseAllowed();
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_RESTORED:
          Present();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (IsAltEnter(event.key)) {
        if (event.key.repeat == 0) ToggleFullScreen();
      } else if (IsScreenPictureKey(event.key)) {
        if (event.key.repeat == 0) SaveScreen();
      } else if (std::optional<KeyPress> key =
                     KeyOfKeyDown(event.key.keysym.sym, event.key.keysym.mod)) {
        pending_.push_back(*key);
      }
      break;
    case SDL_TEXTINPUT:
      for (char ch : TypedTextToPc(event.text.text)) {
        pending_.push_back(KeyPress{static_cast<uint8_t>(ch), 0});
      }
      break;
    default:
      break;
  }
  return true;
}

bool SdlWindow::PictureChanged() const {
  if (!presentedOnce_ || adapter_->ChangeCount() != presentedChangeCount_) return true;
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(*adapter_, palette);
  return palette != presentedPalette_;
}

bool SdlWindow::PresentIfChanged() {
  if (window_ == nullptr || adapter_ == nullptr || !PictureChanged()) return false;
  return Draw(false);
}

void SdlWindow::Present() {
  if (window_ != nullptr) Draw(true);
}

bool SdlWindow::Draw(bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  std::array<uint32_t, 16> palette{};
  if (adapter_ != nullptr) CurrentPaletteRgb(*adapter_, palette);
  whole = whole || !presentedOnce_ || adapter_ == nullptr || palette != presentedPalette_ ||
          surface->w != presentedWidth_ || surface->h != presentedHeight_;

  // The runs of screen lines to draw, [first, end), found by comparing each line's planes with
  // the last frame's.
  std::vector<std::pair<int, int>> runs;
  if (whole) {
    runs.emplace_back(0, kFrameHeight);
  } else {
    const uint32_t* planes = adapter_->Memory().data();
    for (int line = 0; line < kFrameHeight; ++line) {
      const std::size_t at = static_cast<std::size_t>(line) * kLineOffsets;
      if (std::memcmp(planes + at, presentedPlanes_.data() + at, kLineOffsets * sizeof(uint32_t)) ==
          0) {
        continue;
      }
      if (!runs.empty() && runs.back().second == line) {
        runs.back().second = line + 1;
      } else {
        runs.emplace_back(line, line + 1);
      }
    }
    if (runs.empty()) {
      // Written, but to the same values: nothing to show.
      presentedChangeCount_ = adapter_->ChangeCount();
      return false;
    }
  }

  const PictureRect place = PlacePicture(surface->w, surface->h);
  const int scale = place.Width / kFrameWidth;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (adapter_ != nullptr) {
    PlanesToRgb(*adapter_, std::span<uint32_t, kFramePixels>(frame_));
    for (const auto& [first, end] : runs) DrawLines(surface, first, end, scale, place.X, place.Y);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    std::vector<SDL_Rect> rects;
    for (const auto& [first, end] : runs) {
      // Clipped to the surface: a window smaller than the picture shows its middle.
      const int top = std::max(0, place.Y + first * scale);
      const int bottom = std::min(surface->h, place.Y + end * scale);
      const int left = std::max(0, place.X);
      const int right = std::min(surface->w, place.X + place.Width);
      if (bottom > top && right > left) rects.push_back({left, top, right - left, bottom - top});
    }
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }

  if (adapter_ != nullptr) {
    const uint32_t* planes = adapter_->Memory().data();
    for (const auto& [first, end] : runs) {
      std::copy(planes + static_cast<std::size_t>(first) * kLineOffsets,
                planes + static_cast<std::size_t>(end) * kLineOffsets,
                presentedPlanes_.begin() + static_cast<std::ptrdiff_t>(first) * kLineOffsets);
      linesPresented_ += static_cast<uint64_t>(end - first);
    }
    presentedChangeCount_ = adapter_->ChangeCount();
    presentedPalette_ = palette;
    presentedOnce_ = true;
  }
  presentedWidth_ = surface->w;
  presentedHeight_ = surface->h;
  ++framesPresented_;
  return true;
}

void SdlWindow::DrawLines(SDL_Surface* surface, int first, int end, int scale, int left, int top) {
  const int bytesPerPixel = surface->format->BytesPerPixel;
  // The part of each scaled line that lies on the surface.
  const int visibleLeft = std::max(0, left);
  const int visibleRight = std::min(surface->w, left + kFrameWidth * scale);
  if (visibleRight <= visibleLeft) return;
  const int width = visibleRight - visibleLeft;
  // Where the surface's pixels are 32-bit words with red, green and blue where 0xAARRGGBB has
  // them (the usual X11 and Wayland formats), a scaled line is the picture's pixels repeated;
  // any other format takes one conversion a line.
  const bool sameLayout = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                          surface->format->format == SDL_PIXELFORMAT_RGB888;
  std::vector<uint32_t>& wide = wideLine_;
  wide.resize(static_cast<std::size_t>(width));
  scaledLine_.resize(static_cast<std::size_t>(width) * bytesPerPixel);
  for (int line = first; line < end; ++line) {
    const int firstRow = top + line * scale;
    if (firstRow + scale <= 0 || firstRow >= surface->h) continue;
    const uint32_t* source = frame_.data() + static_cast<std::size_t>(line) * kFrameWidth;
    if (visibleLeft == left && width == kFrameWidth * scale) {
      uint32_t* out = wide.data();
      for (int x = 0; x < kFrameWidth; ++x, out += scale) std::fill_n(out, scale, source[x]);
    } else {
      for (int x = 0; x < width; ++x) wide[x] = source[(visibleLeft + x - left) / scale];
    }
    const void* row = wide.data();
    if (!sameLayout) {
      SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ARGB8888, wide.data(), width * 4,
                        surface->format->format, scaledLine_.data(), width * bytesPerPixel);
      row = scaledLine_.data();
    }
    for (int y = std::max(0, firstRow); y < std::min(surface->h, firstRow + scale); ++y) {
      std::memcpy(static_cast<uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * surface->pitch +
                      static_cast<std::size_t>(visibleLeft) * bytesPerPixel,
                  row, static_cast<std::size_t>(width) * bytesPerPixel);
    }
  }
}

}  // namespace kaldir
