/*
 * Runs the SDL window that displays the emulated planes and supplies the program's keys. NextKey
 * drives it all: it redraws, waits for events and passes each to HandleEvent, which fills the
 * queue that NextKey then empties from the front. Show must have supplied an adapter and a BIOS
 * before Present can draw more than black. Once closed_ is set it stays set, and no further key is
 * given.
 */
#include "platform/sdl_window.hpp"

#include <SDL.h>

#include <span>

#include "platform/frame_conversion.hpp"
#include "util/pc_charset.hpp"

namespace kaldir {

namespace {

constexpr int kDefaultScale = 2;

// Keys without a text of their own. Letters, digits, Space and the other printable keys
// arrive as text input instead, already composed with Shift and the keyboard layout.
std::optional<KeyPress> KeyOfKeyDown(SDL_Keycode key, uint16_t modifiers) {
  switch (key) {
    case SDLK_ESCAPE:
      return KeyPress{27, 0};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyPress{13, 0};
    case SDLK_TAB:
      return KeyPress{9, 0};
    case SDLK_BACKSPACE:
      return KeyPress{8, 0};
    case SDLK_UP:
      return KeyPress{0, scan::kUp};
    case SDLK_DOWN:
      return KeyPress{0, scan::kDown};
    case SDLK_LEFT:
      return KeyPress{0, scan::kLeft};
    case SDLK_RIGHT:
      return KeyPress{0, scan::kRight};
    case SDLK_HOME:
      return KeyPress{0, scan::kHome};
    case SDLK_END:
      return KeyPress{0, scan::kEnd};
    case SDLK_PAGEUP:
      return KeyPress{0, scan::kPgUp};
    case SDLK_PAGEDOWN:
      return KeyPress{0, scan::kPgDn};
    case SDLK_INSERT:
      return KeyPress{0, scan::kIns};
    case SDLK_DELETE:
      return KeyPress{0, scan::kDel};
    default:
      break;
  }
  // This relies on both code ranges being consecutive: F3 becomes scan::kF1 + 2. F11 and F12 give
  // no key.
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return KeyPress{0, static_cast<uint8_t>(scan::kF1 + (key - SDLK_F1))};
  }
  // Without Num Lock the keypad is a second set of cursor keys, as on a PC.
  if ((modifiers & KMOD_NUM) == 0) {
    switch (key) {
      case SDLK_KP_8:
        return KeyPress{0, scan::kUp};
      case SDLK_KP_2:
        return KeyPress{0, scan::kDown};
      case SDLK_KP_4:
        return KeyPress{0, scan::kLeft};
      case SDLK_KP_6:
        return KeyPress{0, scan::kRight};
      case SDLK_KP_7:
        return KeyPress{0, scan::kHome};
      case SDLK_KP_1:
        return KeyPress{0, scan::kEnd};
      case SDLK_KP_9:
        return KeyPress{0, scan::kPgUp};
      case SDLK_KP_3:
        return KeyPress{0, scan::kPgDn};
      case SDLK_KP_0:
        return KeyPress{0, scan::kIns};
      case SDLK_KP_PERIOD:
        return KeyPress{0, scan::kDel};
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, std::string& error) {
  // No SdlWindow exists yet on this path, so its destructor, and with it SDL_Quit, does not run.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // From here on the destructor undoes whatever has been created, so a later return needs no
  // cleanup of its own.
  std::unique_ptr<SdlWindow> window(new SdlWindow());
  window->pixels_.assign(kFramePixels, 0xFF000000u);

  int scale = kDefaultScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // The scale drops until both sides fit, but not below 1. On a usable area of 1200 by 900, 1280
    // by 960 is too large, so the picture opens at 640 by 480.
    while (scale > 1 && (kFrameWidth * scale > usable.w || kFrameHeight * scale > usable.h)) {
      --scale;
    }
  }
  window->window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kFrameWidth * scale, kFrameHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window->window_ != nullptr) {
    window->renderer_ = SDL_CreateRenderer(window->window_, -1, 0);
  }
  if (window->renderer_ != nullptr) {
    // Nearest-neighbour scaling keeps every screen pixel a sharp block.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_RenderSetLogicalSize(window->renderer_, kFrameWidth, kFrameHeight);
    // SDL reads the scale hint when a texture is created, so the hint has to be set before this
    // call.
    window->texture_ = SDL_CreateTexture(window->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
  }
  // Each step runs only if the one before it succeeded, so a missing texture stands for a failure
  // of any of the three. The message is copied before the return destroys the window and shuts SDL
  // down.
  if (window->texture_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window->window_, kFrameWidth / 2, kFrameHeight / 2);
  // Printable keys are queued only from text input events, so typing letters depends on this being
  // on.
  SDL_StartTextInput();
  window->Present();
  return window;
}

// Releases in reverse order of creation. The null tests matter when Open gave up part way.
SdlWindow::~SdlWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

// Only the addresses are kept, so both objects must stay alive for as long as Present may run.
// Nothing is redrawn until then.
void SdlWindow::Show(const VgaAdapter& adapter, const VideoBios& bios) {
  adapter_ = &adapter;
  bios_ = &bios;
}

// Queued keys are handed out first, without a redraw or a wait. If one text event brings "ab",
// this call returns a and the next returns b at once.
std::optional<KeyPress> SdlWindow::NextKey() {
  if (pending_.empty() && !closed_) {
    Present();
    SDL_Event event;
    while (pending_.empty() && !closed_ && SDL_WaitEvent(&event) == 1) {
      closed_ = !HandleEvent(event);
    }
  }
  // A failed SDL_WaitEvent also ends up here with an empty queue and is treated like a closed
  // window.
  if (closed_ || pending_.empty()) {
    closed_ = true;
    return std::nullopt;
  }
  const KeyPress key = pending_.front();
  pending_.pop_front();
  return key;
}

bool SdlWindow::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
      // Other window events, such as a resize or an uncovering, may have spoiled the shown
      // picture, so it is drawn again.
      Present();
      break;
    case SDL_KEYDOWN:
      // Printable keys give nothing here; queuing them as well would enter each typed letter
      // twice, as its text event follows.
      if (std::optional<KeyPress> key = KeyOfKeyDown(event.key.keysym.sym, event.key.keysym.mod)) {
        pending_.push_back(*key);
      }
      break;
    case SDL_TEXTINPUT:
      // A character the PC character set lacks cannot be typed; the whole input is dropped.
      if (std::optional<std::string> pc = Utf8ToPc(event.text.text)) {
        for (char ch : *pc) {
          const auto code = static_cast<uint8_t>(ch);
          // Code 0 marks a key identified by its scan code, as KeyOfKeyDown builds them, so it
          // cannot stand for a character.
          if (code != 0) pending_.push_back(KeyPress{code, 0});
        }
      }
      break;
    default:
      break;
  }
  return true;
}

void SdlWindow::Present() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (adapter_ != nullptr && bios_ != nullptr && bios_->InGraphicsMode()) {
    // The fixed-size span requires pixels_ to hold exactly kFramePixels entries, the size Open
    // gives it.
    PlanesToRgb(*adapter_, std::span<uint32_t, kFramePixels>(pixels_));
    // The last argument is the length of a row in bytes: 640 pixels of 4 bytes make 2560.
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), kFrameWidth * sizeof(uint32_t));
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace kaldir
